/*
 * Answers the overlay detector's calls with the real user32, kernel32 and dwmapi functions.
 * WinOverlayApi converts between the interface's integer handles and the Windows handle types, and
 * turns failure returns into SystemError. The enumerations pass the caller's function through the
 * C callback by way of a Visit on the stack. Handles from open_input_desktop and open_process
 * belong to the caller, who gives them back through close_desktop and close_handle.
 */
#include <windows.h>
// After windows.h.
#include <dwmapi.h>

#include "input/screenshot/overlay_api.h"

namespace vorn::input::screenshot {
namespace {

using platform::SystemError;

HWND hwnd(Window window) { return reinterpret_cast<HWND>(window); }

// Lives on the enumerating method's stack, which is enough because Windows makes the callbacks
// before the enumeration call returns. It borrows the visitor and does not own it.
struct Visit {
  const std::function<bool(Window)>* visit;
  bool stopped = false;
};

BOOL CALLBACK visit_window(HWND window, LPARAM context) {
  auto* state = reinterpret_cast<Visit*>(context);
  if ((*state->visit)(reinterpret_cast<Window>(window))) return TRUE;
  // Recorded because EnumWindows returns FALSE both for a stop and for a failure, and enum_windows
  // has to tell them apart.
  state->stopped = true;
  return FALSE;
}

class WinOverlayApi final : public OverlayApi {
 public:
  std::uint32_t get_current_thread_id() override { return ::GetCurrentThreadId(); }
  std::expected<Desktop, SystemError> get_thread_desktop(std::uint32_t thread_id) override {
    // A desktop from GetThreadDesktop needs no closing, unlike the one open_input_desktop returns.
    HDESK desktop = ::GetThreadDesktop(thread_id);
    if (desktop == nullptr) return std::unexpected(SystemError::last_win32());
    return reinterpret_cast<Desktop>(desktop);
  }
  std::expected<Desktop, SystemError> open_input_desktop() override {
    HDESK desktop = ::OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (desktop == nullptr) return std::unexpected(SystemError::last_win32());
    return reinterpret_cast<Desktop>(desktop);
  }
  std::expected<void, SystemError> close_desktop(Desktop desktop) override {
    if (!::CloseDesktop(reinterpret_cast<HDESK>(desktop)))
      return std::unexpected(SystemError::last_win32());
    return {};
  }
  std::expected<void, SystemError> get_user_object_name(
      Desktop desktop, std::span<char16_t, kDesktopNameUnits> buffer) override {
    DWORD needed = 0;
    // The size goes in as bytes, not units: 256 units make 512 bytes.
    if (!::GetUserObjectInformationW(reinterpret_cast<HANDLE>(desktop), UOI_NAME, buffer.data(),
                                     static_cast<DWORD>(buffer.size_bytes()), &needed))
      return std::unexpected(SystemError::last_win32());
    return {};
  }
  // EnumWindows returns FALSE also when the callback stops it; only an error code is a failure.
  std::expected<void, SystemError> enum_windows(const std::function<bool(Window)>& visit) override {
    // The thread's error code is cleared before the call, so that one left by an earlier call
    // cannot pass for a failure of this one.
    Visit state{&visit};
    ::SetLastError(0);
    if (!::EnumWindows(visit_window, reinterpret_cast<LPARAM>(&state)) && !state.stopped) {
      const DWORD error = ::GetLastError();
      if (error != 0) return std::unexpected(SystemError::win32(error));
    }
    return {};
  }
  void enum_child_windows(Window parent, const std::function<bool(Window)>& visit) override {
    // EnumChildWindows also descends into children of children, and its return value carries no
    // meaning, so nothing is reported.
    Visit state{&visit};
    ::EnumChildWindows(hwnd(parent), visit_window, reinterpret_cast<LPARAM>(&state));
  }
  bool is_window_visible(Window window) override { return ::IsWindowVisible(hwnd(window)); }
  bool is_window(Window window) override { return ::IsWindow(hwnd(window)); }
  std::expected<std::u16string, SystemError> get_class_name(Window window) override {
    wchar_t name[kClassNameUnits];
    const int length = ::GetClassNameW(hwnd(window), name, static_cast<int>(kClassNameUnits));
    // A length of zero is the failure sign; the error code is read at once, before another call
    // can replace it.
    if (length == 0) return std::unexpected(SystemError::last_win32());
    return std::u16string(reinterpret_cast<const char16_t*>(name),
                          static_cast<std::size_t>(length));
  }
  std::uint32_t get_window_process_id(Window window) override {
    // Starts at zero, so a call that writes nothing gives the interface's value for no process.
    DWORD process_id = 0;
    ::GetWindowThreadProcessId(hwnd(window), &process_id);
    return process_id;
  }
  std::expected<Process, SystemError> open_process(std::uint32_t process_id) override {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return std::unexpected(SystemError::last_win32());
    return reinterpret_cast<Process>(process);
  }
  std::expected<std::u16string, SystemError> query_full_process_image_name(
      Process process) override {
    std::u16string path(kImageNameUnits, u'\0');
    // Goes in as the capacity and comes back as the length without the terminating zero, so the
    // resize below cuts the string to the path itself.
    DWORD length = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(reinterpret_cast<HANDLE>(process), 0,
                                      reinterpret_cast<wchar_t*>(path.data()), &length))
      return std::unexpected(SystemError::last_win32());
    path.resize(length);
    return path;
  }
  void close_handle(Process process) override { ::CloseHandle(reinterpret_cast<HANDLE>(process)); }
  std::expected<std::uint32_t, SystemError> dwm_cloaked(Window window) override {
    DWORD cloaked = 0;
    const HRESULT result =
        ::DwmGetWindowAttribute(hwnd(window), DWMWA_CLOAKED, &cloaked, sizeof cloaked);
    // The DWM call reports through its HRESULT and not through the last error, so that value is
    // what the error carries.
    if (FAILED(result))
      return std::unexpected(SystemError::win32(static_cast<std::uint32_t>(result)));
    return cloaked;
  }
};

}  // namespace

OverlayApi& system_overlay_api() {
  static WinOverlayApi api;
  return api;
}

}  // namespace vorn::input::screenshot
