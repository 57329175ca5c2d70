/*
 * Makes the flyout's window, monitor and hook calls on Windows, converting between integer handles
 * and HWND or HHOOK and between the native and the flyout's own rectangles and points. Failures
 * come back as an empty optional, false or 0, and for the hook as the Win32 error. The mouse hook
 * works through a sink kept per thread: the thread that sets the hook must also pump messages,
 * because Windows calls a low-level hook in the thread that installed it, and must be the one to
 * unhook.
 */
#include <windows.h>

#include <dwmapi.h>

#include "platform/win_text.h"
#include "win32_flyout/flyout_api.h"

namespace vorn::win32_flyout::api {
namespace {

HWND hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(handle); }
NativeHandle native(HWND handle) { return reinterpret_cast<NativeHandle>(handle); }
ScreenRect screen_rect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// The hooking thread's sink: a hook procedure has no context argument.
thread_local MousePressSink hook_sink = nullptr;

LRESULT CALLBACK mouse_procedure(int code, WPARAM wparam, LPARAM lparam) {
  if (hook_sink != nullptr) {
    ScreenPoint point;
    // For a negative code lparam is not read, and the sink gets a default point.
    if (code >= 0) {
      const auto* data = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
      point = {data->pt.x, data->pt.y};
    }
    hook_sink(code, static_cast<std::uint32_t>(wparam), point);
  }
  // Each event is passed on, whatever the sink did with it, so other hooks and the window under
  // the cursor still get the press. The hook handle argument is ignored by Windows, hence the
  // null.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

std::optional<ScreenPoint> get_cursor_pos() {
  POINT point{};
  if (!GetCursorPos(&point)) return std::nullopt;
  return ScreenPoint{point.x, point.y};
}

std::optional<MonitorArea> nearest_monitor_area(ScreenPoint point) {
  const HMONITOR monitor = MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  // GetMonitorInfoW fails unless cbSize says which structure it is given.
  info.cbSize = sizeof info;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return MonitorArea{screen_rect(info.rcMonitor), screen_rect(info.rcWork)};
}

std::optional<ScreenRect> window_rect(NativeHandle window) {
  RECT rect{};
  if (!GetWindowRect(hwnd(window), &rect)) return std::nullopt;
  return screen_rect(rect);
}

bool move_window(NativeHandle window, ScreenPoint position) {
  return SetWindowPos(hwnd(window), nullptr, position.x, position.y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

NativeHandle root_window_from_point(ScreenPoint point) {
  const HWND window = WindowFromPoint(POINT{point.x, point.y});
  return window == nullptr ? 0 : native(GetAncestor(window, GA_ROOT));
}

NativeHandle desktop_window() { return native(GetDesktopWindow()); }
NativeHandle shell_window() { return native(GetShellWindow()); }

std::optional<std::string> class_name(NativeHandle window) {
  wchar_t name[256];
  const int length = GetClassNameW(hwnd(window), name, 256);
  // A length of 0 is the failure value. Otherwise it excludes the terminator, so the view below
  // covers just the name.
  if (length <= 0) return std::nullopt;
  return platform::from_wide(std::wstring_view(name, static_cast<std::size_t>(length)));
}

bool is_zoomed(NativeHandle window) { return IsZoomed(hwnd(window)) != FALSE; }

std::optional<ScreenRect> extended_frame_bounds(NativeHandle window) {
  RECT rect{};
  if (FAILED(DwmGetWindowAttribute(hwnd(window), DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof rect)))
    return std::nullopt;
  return screen_rect(rect);
}

bool set_foreground_window(NativeHandle window) {
  return SetForegroundWindow(hwnd(window)) != FALSE;
}

void create_message_queue() {
  MSG message;
  (void)PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
}

std::expected<std::uintptr_t, platform::SystemError> set_mouse_hook(MousePressSink sink) {
  hook_sink = sink;
  // A low-level mouse hook is not injected into other processes, so it needs no module; thread 0
  // makes it cover the whole desktop.
  const HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, mouse_procedure, nullptr, 0);
  if (hook == nullptr) {
    // The error is read before anything else runs, since a later Windows call could overwrite the
    // thread's last error.
    const platform::SystemError error = platform::SystemError::last_win32();
    hook_sink = nullptr;
    return std::unexpected(error);
  }
  return reinterpret_cast<std::uintptr_t>(hook);
}

void unhook_mouse_hook(std::uintptr_t hook) {
  (void)UnhookWindowsHookEx(reinterpret_cast<HHOOK>(hook));
  hook_sink = nullptr;
}

bool pump_message() {
  MSG message;
  // GetMessageW answers 0 for WM_QUIT and -1 for an error. A plain truth test would take -1 for a
  // message and dispatch an unfilled MSG.
  if (GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return true;
}

bool post_quit_to_thread(std::uint32_t thread_id) {
  // Posting fails when the thread has no message queue yet or has already ended.
  return PostThreadMessageW(thread_id, WM_QUIT, 0, 0) != FALSE;
}

}  // namespace vorn::win32_flyout::api
