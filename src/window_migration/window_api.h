#pragma once

// The user32 and dwmapi calls of the window migration, one member per Windows call, in our own
// portable structs. WindowApi is the seam: window_api_win.cpp forwards each member to its
// Windows call, window_api_sim.cpp to the simulated window system, and the tests put a fake in
// its place. Members return what the call returns; the error of a failed call is last_error(),
// as GetLastError after it. Every rule of how the answers are used lives in the portable code.

#include <cstdint>
#include <functional>
#include <string>

#include "display/display.h"

namespace vorn::window_migration {

using Hwnd = std::uint64_t;                // 0: no window
using Hmonitor = std::uint64_t;            // 0: no monitor
using DpiAwarenessContext = std::int64_t;  // the DPI_AWARENESS_CONTEXT handle value; 0: none

// RECT, in physical pixels of the virtual screen.
using Rect = display::Rect;
inline bool is_empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// WINDOWPLACEMENT: rcNormalPosition in workspace coordinates of the window's monitor, in screen
// coordinates for a WS_EX_TOOLWINDOW window.
struct WindowPlacement {
  std::uint32_t length = 44;
  std::uint32_t flags = 0;
  std::uint32_t show_cmd = 0;
  Point min_position;
  Point max_position;
  Rect normal_position;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// MONITORINFO (cbSize 40).
struct MonitorInfo {
  Rect monitor;
  Rect work;
  std::uint32_t flags = 0;
  friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;
};

namespace win32 {
constexpr std::uint32_t kWsPopup = 0x80000000;
constexpr std::uint32_t kWsExToolWindow = 0x80, kWsExAppWindow = 0x40000,
                        kWsExNoActivate = 0x08000000;
constexpr int kGwlExStyle = -20;
constexpr std::uint32_t kMonitorDefaultToNull = 0;
constexpr std::uint32_t kDwmwaCloaked = 14;
constexpr std::uint32_t kWpfRestoreToMaximized = 0x0002, kWpfAsyncWindowPlacement = 0x0004;
constexpr std::uint32_t kSwShowMinimized = 2, kSwShowMaximized = 3, kSwShowNoActivate = 4;
// SWP_ASYNCWINDOWPOS | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER.
constexpr std::uint32_t kSetWindowRectFlags = 0x4214;
constexpr std::uint32_t kWmNull = 0;
constexpr std::uint32_t kSmtoAbortIfHung = 0x2, kSmtoErrorOnExit = 0x20;
constexpr std::uint32_t kPmNoRemove = 0, kPmQsSendMessage = 0x400000;
constexpr int kDpiAwarenessPerMonitorAware = 2;
constexpr DpiAwarenessContext kDpiAwarenessContextPerMonitorAwareV2 = -4;
}  // namespace win32

class WindowApi {
 public:
  virtual ~WindowApi() = default;

  // EnumWindows: `callback` gets each top-level window, front to back, until it returns false.
  virtual bool enum_windows(const std::function<bool(Hwnd)>& callback) = 0;
  virtual bool is_window_visible(Hwnd window) = 0;
  virtual Hwnd get_desktop_window() = 0;
  virtual Hwnd get_shell_window() = 0;
  // GetWindowThreadProcessId: the thread id (0 on failure) and the process id.
  virtual std::uint32_t get_window_thread_process_id(Hwnd window, std::uint32_t& process_id) = 0;
  virtual std::uint32_t get_current_process_id() = 0;
  virtual bool is_iconic(Hwnd window) = 0;
  virtual bool is_zoomed(Hwnd window) = 0;
  virtual bool is_window(Hwnd window) = 0;
  // GetClassNameW into a buffer of 256 UTF-16 units: the units copied, 0 on failure.
  virtual int get_class_name(Hwnd window, std::u16string& name) = 0;
  virtual std::int64_t get_window_long_ptr(Hwnd window, int index) = 0;
  // DwmGetWindowAttribute(DWMWA_CLOAKED, 4 bytes): the HRESULT.
  virtual std::int32_t dwm_get_cloaked(Hwnd window, std::uint32_t& cloaked) = 0;
  virtual bool get_window_rect(Hwnd window, Rect& rect) = 0;
  // GetWindowPlacement: `placement.length` is set by the caller.
  virtual bool get_window_placement(Hwnd window, WindowPlacement& placement) = 0;
  virtual bool set_window_placement(Hwnd window, const WindowPlacement& placement) = 0;
  virtual bool set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height, std::uint32_t flags) = 0;
  virtual Hmonitor monitor_from_window(Hwnd window, std::uint32_t flags) = 0;
  virtual Hmonitor monitor_from_rect(const Rect& rect, std::uint32_t flags) = 0;
  virtual bool get_monitor_info(Hmonitor monitor, MonitorInfo& info) = 0;
  virtual std::uint32_t get_dpi_for_window(Hwnd window) = 0;
  virtual DpiAwarenessContext get_window_dpi_awareness_context(Hwnd window) = 0;
  virtual int get_awareness_from_dpi_awareness_context(DpiAwarenessContext context) = 0;
  // SetThreadDpiAwarenessContext: the previous context, 0 on failure.
  virtual DpiAwarenessContext set_thread_dpi_awareness_context(DpiAwarenessContext context) = 0;
  // CreateWindowExW with no parent, menu or instance.
  virtual Hwnd create_window_ex(std::uint32_t ex_style, const std::u16string& class_name,
                                const std::u16string& title, std::uint32_t style, std::int32_t x,
                                std::int32_t y, std::int32_t width, std::int32_t height) = 0;
  virtual bool destroy_window(Hwnd window) = 0;
  // SendMessageTimeoutW without a result: the call's return value.
  virtual std::int64_t send_message_timeout(Hwnd window, std::uint32_t message,
                                            std::uint64_t wparam, std::int64_t lparam,
                                            std::uint32_t flags, std::uint32_t timeout_ms) = 0;
  // PeekMessageW(no window, filter 0 to 0, flags): whether a message was there.
  virtual bool peek_message(std::uint32_t flags) = 0;
  // GetLastError.
  virtual std::uint32_t last_error() = 0;
};

// The calls of the system the program runs on.
WindowApi& system_window_api();

}  // namespace vorn::window_migration
