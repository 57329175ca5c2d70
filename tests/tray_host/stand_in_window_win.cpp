#include <windows.h>

#include "platform/system_error.h"
#include "platform/win_text.h"
#include "stand_in_window.h"

namespace vorn::tray_host::test_support {
namespace {

class WinStandInWindow final : public StandInWindow {
 public:
  explicit WinStandInWindow(std::uint32_t open_message) : open_message_(open_message) {}
  // Messages sent during DestroyWindow still reach this object, whose members are alive until this
  // body ends.
  ~WinStandInWindow() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  std::expected<void, std::string> create(std::string_view class_name) {
    const std::wstring name = platform::to_wide(class_name);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = name.c_str();
    if (RegisterClassW(&window_class) == 0)
      return std::unexpected("RegisterClassW: " + platform::SystemError::last_win32().to_display());
    // A hidden top-level window: FindWindowW does not see message-only windows.
    window_ = CreateWindowExW(0, name.c_str(), L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                              window_class.hInstance, this);
    if (window_ == nullptr)
      return std::unexpected("CreateWindowExW: " +
                             platform::SystemError::last_win32().to_display());
    // Without this, Windows would hold back the open message when the sender runs at a lower
    // integrity level than the window.
    ChangeWindowMessageFilterEx(window_, open_message_, MSGFLT_ALLOW, nullptr);
    return {};
  }

  void run(const std::function<void()>& on_open) override {
    // Borrowed from the caller for the length of run(); outside it the pointer is null and open
    // messages get the default handling.
    on_open_ = &on_open;
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    on_open_ = nullptr;
  }

  bool post(std::function<void()> task) override {
    tasks_.push(std::move(task));
    return PostMessageW(window_, WM_APP, 0, 0) != 0;
  }

  void quit() override { PostQuitMessage(0); }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      // Messages that arrive before this one find no object and take the default path. This one
      // goes there too, as creation continues only if it is answered with TRUE.
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WinStandInWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == self->open_message_ && self->on_open_ != nullptr) {
      (*self->on_open_)();
      return 0;
    }
    if (self != nullptr && message == WM_APP) {
      self->tasks_.run_all();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::uint32_t open_message_;
  HWND window_ = nullptr;
  const std::function<void()>* on_open_ = nullptr;
  TaskQueue tasks_;
};

}  // namespace

std::expected<std::unique_ptr<StandInWindow>, std::string> StandInWindow::create(
    std::string_view class_name, std::uint32_t open_message) {
  // The object is on the heap before its window exists, because the window keeps its address.
  auto window = std::make_unique<WinStandInWindow>(open_message);
  if (auto made = window->create(class_name); !made) return std::unexpected(made.error());
  return window;
}

}  // namespace vorn::tray_host::test_support
