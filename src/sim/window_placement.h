#pragma once

// What the placement of another process's window needs of the simulated window system
// (window_placement.cpp): show states with their WINDOWPLACEMENT, DPI per monitor and window
// awareness, requests that a window applies after its reply delay, hung windows and handle
// reuse. Another process's window applies a move or placement a program asked for once it is
// due and the window does not hang; the reads below and GetWindowRect/MonitorFromWindow see it
// then. A per-monitor-aware window moved onto a monitor of another DPI rescales its size by the
// ratio of the two, as real applications do.

#include <cstdint>
#include <expected>
#include <optional>

#include "platform/system_error.h"
#include "sim/machine.h"
#include "sim/windows.h"

namespace vorn::sim {

enum class ShowState : std::uint8_t { Normal = 0, Maximized = 1, Minimized = 2 };
enum class DpiAwareness : std::uint8_t { Unaware = 0, System = 1, PerMonitor = 2 };

namespace win32 {
constexpr std::uint32_t kWpfRestoreToMaximized = 0x0002, kWpfAsyncWindowPlacement = 0x0004;
constexpr std::uint32_t kSwShowNormal = 1, kSwShowMinimized = 2, kSwShowMaximized = 3,
                        kSwMinimize = 6, kSwShowMinNoActive = 7;
constexpr std::uint32_t kErrorTimeout = 1460;
constexpr std::uint32_t kMinimizedOffset = 32000;
}  // namespace win32

// WINDOWPLACEMENT: rcNormalPosition in workspace coordinates of the monitor it lies on, in
// screen coordinates for a WS_EX_TOOLWINDOW window.
struct Placement {
  std::uint32_t flags = 0;
  std::uint32_t show_cmd = win32::kSwShowNormal;
  Rect normal;
};

std::expected<Placement, platform::SystemError> get_window_placement(Hwnd window);
// WPF_ASYNCWINDOWPLACEMENT on another process's window: applied after its reply delay.
std::expected<void, platform::SystemError> set_window_placement(Hwnd window,
                                                                const Placement& placement);
bool is_iconic(Hwnd window);
bool is_zoomed(Hwnd window);
// GetDpiForWindow: 96 unaware, the primary monitor's when system aware, else its monitor's.
std::uint32_t get_dpi_for_window(Hwnd window);
std::optional<DpiAwareness> window_dpi_awareness(Hwnd window);
// SetThreadDpiAwarenessContext for the calling thread: the previous awareness. Windows the
// thread creates get it.
DpiAwareness set_thread_dpi_awareness(DpiAwareness awareness);
// SendMessageTimeoutW of WM_NULL (or any message to a window that only needs an answer): 1, or
// ERROR_TIMEOUT after `timeout_ms` on the window clock for a hung window, or
// ERROR_INVALID_WINDOW_HANDLE.
std::expected<std::int64_t, platform::SystemError> send_message_timeout(Hwnd window,
                                                                        std::uint32_t timeout_ms);

// ---- As vorn_simctl sets them.

struct WindowState {
  ShowState show = ShowState::Normal;
  Rect normal;  // screen coordinates
  bool restore_to_maximized = false;
  DpiAwareness awareness = DpiAwareness::Unaware;
  std::uint32_t dpi = 0;
  std::uint32_t reply_delay_ms = 0;
  bool hung = false;
};
std::optional<WindowState> window_state(Hwnd window);
// A simulated application's window as it opens: its own thread, its show state around `normal`
// (screen coordinates), awareness, reply delay and hang.
std::expected<void, platform::SystemError> set_up_window(Hwnd window, const WindowState& state);
std::expected<void, platform::SystemError> set_window_hung(Hwnd window, bool hung);
// As the user minimizes, maximizes or restores it.
std::expected<void, platform::SystemError> set_show_state(Hwnd window, ShowState show);
// The handle now denotes a new window of another class and thread.
std::expected<void, platform::SystemError> reuse_window(Hwnd window, std::string_view class_name);
// Applies every request that is due (the reads above do it first).
void apply_due_requests();

}  // namespace vorn::sim
