/*
 * Runs the UI loop on plain Win32 messages around one message-only window. make() registers the
 * class, creates the window, ties it to the loop object and only then registers with the tray
 * host. A posted task goes into the queue under the mutex, followed by a wake message that makes
 * the window procedure drain the queue. Timers arrive at the same window as WM_TIMER and find
 * their task by id. run() pumps messages until WM_QUIT or a failure, then reports the end.
 */
#include <windows.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/system_error.h"
#include "tray_host/ui_event_loop.h"
#include "ui/event_loop.h"

namespace vorn::ui {
namespace {

constexpr UINT kWake = WM_APP;
constexpr wchar_t kClassName[] = L"VornUiEventLoop";

// The Win32 loop of the windowless build. Posted tasks wait in a queue that the loop's
// message-only window drains when its wake-up message arrives, so modal loops (a popup menu's)
// run them too.
class Win32EventLoop final : public EventLoop, private UiTimers {
 public:
  static std::expected<std::unique_ptr<EventLoop>, std::string> make() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Win32EventLoop::procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    // Nothing here unregisters the class, so a second loop in the same process finds it registered
    // and uses it again.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return std::unexpected("RegisterClassExW(UI event loop) failed: " +
                             platform::SystemError::last_os().to_display());
    auto loop = std::unique_ptr<Win32EventLoop>(new Win32EventLoop);
    loop->window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    window_class.hInstance, nullptr);
    if (loop->window_ == nullptr)
      return std::unexpected("CreateWindowExW(UI event loop) failed: " +
                             platform::SystemError::last_os().to_display());
    // Messages sent during creation find no pointer and get the default handling. It has to be set
    // before the registration below, since a post may send a wake message from then on.
    SetWindowLongPtrW(loop->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(loop.get()));
    Win32EventLoop* self = loop.get();
    const bool shutdown_first = tray_host::ui_event_loop_set_up(
        {[self](std::function<void()> task) { return self->post(std::move(task)); },
         [] { PostQuitMessage(0); }});
    loop->registered_ = true;
    // The quit waits in this thread's message queue until run() reads it.
    if (shutdown_first) PostQuitMessage(0);
    return loop;
  }

  ~Win32EventLoop() override {
    end();
    DestroyWindow(window_);
  }

  std::expected<void, std::string> run() override {
    MSG message;
    std::expected<void, std::string> result;
    for (;;) {
      // There are three outcomes: 0 for WM_QUIT, -1 for a failure, and otherwise a message. A
      // plain truth test would take the failure for a message and go on.
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) break;
      if (got == -1) {
        result =
            std::unexpected("GetMessageW failed: " + platform::SystemError::last_os().to_display());
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    end();
    return result;
  }

  UiTimers& timers() override { return *this; }

 private:
  Win32EventLoop() = default;

  bool post(std::function<void()> task) {
    // Held over both the push and the PostMessageW call: when the call fails, the last element is
    // still this task, not one that another thread pushed meanwhile, and drain() cannot have taken
    // it.
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    if (PostMessageW(window_, kWake, 0, 0)) return true;
    queue_.pop_back();
    return false;
  }

  void start_single_shot(core::Duration delay, std::function<void()> task) override {
    const UINT_PTR id = next_timer_++;
    // Rounded up to whole milliseconds, then raised to USER_TIMER_MINIMUM, which is 10 ms, so a
    // zero delay still takes about 10 ms.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    if (SetTimer(window_, id, static_cast<UINT>(ms < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : ms),
                 nullptr) != 0)
      timers_.emplace(id, std::move(task));
  }

  void drain() {
    for (;;) {
      std::function<void()> task;
      {
        // The lock covers only the removal. A task runs without it because it may post again, and
        // the mutex is not recursive. One wake message can run several tasks, so a later one may
        // find the queue empty and return.
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  void fire(UINT_PTR id) {
    // Win32 timers repeat until they are killed, so this makes the timer single-shot. A WM_TIMER
    // that was already waiting then finds no entry and is ignored.
    KillTimer(window_, id);
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    // Taken out of the map before the call, as the task may start new timers or run a modal loop
    // that comes back into this method.
    auto task = std::move(found->second);
    timers_.erase(found);
    task();
  }

  void end() {
    if (std::exchange(registered_, false)) tray_host::ui_event_loop_ended();
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == kWake) {
      self->drain();
      return 0;
    }
    if (self != nullptr && message == WM_TIMER) {
      self->fire(wparam);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  // UI thread only.
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
  bool registered_ = false;
};

}  // namespace

std::expected<std::unique_ptr<EventLoop>, std::string> EventLoop::create() {
  return Win32EventLoop::make();
}

}  // namespace vorn::ui
