#pragma once

// The window, monitor and hook calls of the flyout, one function per Windows call.
// flyout_api_win.cpp makes the real calls; flyout_api_sim.cpp answers them from the simulated
// machine's window system. Handles are the native values as integers, 0 meaning none.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/system_error.h"
#include "tray_host/tray_shell.h"
#include "win32_flyout/flyout_placement.h"

namespace vorn::win32_flyout::api {

using tray_host::NativeHandle;

inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uint32_t kWmXButtonDown = 0x020B;

// GetCursorPos.
std::optional<ScreenPoint> get_cursor_pos();
// MonitorFromPoint(MONITOR_DEFAULTTONEAREST) and GetMonitorInfoW: rcMonitor and rcWork.
std::optional<MonitorArea> nearest_monitor_area(ScreenPoint point);
// GetWindowRect.
std::optional<ScreenRect> window_rect(NativeHandle window);
// SetWindowPos(SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) to the screen point.
bool move_window(NativeHandle window, ScreenPoint position);
// GetAncestor(WindowFromPoint(point), GA_ROOT); 0 when there is no window there.
NativeHandle root_window_from_point(ScreenPoint point);
NativeHandle desktop_window();
NativeHandle shell_window();
// GetClassNameW with room for 256 characters, in UTF-8; none when the call fails.
std::optional<std::string> class_name(NativeHandle window);
bool is_zoomed(NativeHandle window);
// DwmGetWindowAttribute(DWMWA_EXTENDED_FRAME_BOUNDS).
std::optional<ScreenRect> extended_frame_bounds(NativeHandle window);
bool set_foreground_window(NativeHandle window);

// The mouse hook's thread: its calls, made on that thread.
using MousePressSink = void (*)(int code, std::uint32_t message, ScreenPoint point);
// PeekMessageW(PM_NOREMOVE), which gives the thread its message queue, so that a quit posted
// to it right after the hook is in is not lost.
void create_message_queue();
// SetWindowsHookExW(WH_MOUSE_LL, a procedure that hands each event to `sink` and returns
// CallNextHookEx, no module, thread 0). The hook handle.
std::expected<std::uintptr_t, platform::SystemError> set_mouse_hook(MousePressSink sink);
// UnhookWindowsHookEx; a failure is ignored.
void unhook_mouse_hook(std::uintptr_t hook);
// GetMessageW, TranslateMessage and DispatchMessageW of one message: false for WM_QUIT and for
// a failed GetMessageW.
bool pump_message();
// PostThreadMessageW(thread, WM_QUIT).
bool post_quit_to_thread(std::uint32_t thread_id);

}  // namespace vorn::win32_flyout::api
