#pragma once

// The window, theme and drawing calls of the taskbar meter's thread, one function per Windows
// call (or per fixed group of calls). meter_shell_win.cpp makes them on Windows,
// meter_shell_sim.cpp answers them from the simulated shell; tests fake them. Handles are the
// native values as integers, 0 meaning none.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "platform/system_error.h"
#include "tray_host/tray_shell.h"
#include "win32_taskbar_meter/meter_picture.h"

namespace vorn::win32_taskbar_meter {

using tray_host::NativeHandle;
using tray_host::ScreenPoint;
using tray_host::ScreenRect;

struct MeterState;

// Messages the meter's windows handle besides the control messages of tray_icon.h.
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmRButtonUp = 0x0205;
inline constexpr std::uint32_t kWmNcDestroy = 0x0082;

class MeterShell {
 public:
  virtual ~MeterShell() = default;

  // RegisterClassW of "VornTaskbarMeterControl" and "VornTaskbarMeter" (an existing class is
  // fine), then CreateWindowExW of the message-only control window.
  virtual std::expected<NativeHandle, platform::SystemError> create_control_window() = 0;
  // CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW, "VornTaskbarMeter",
  // "VORN frame rate", WS_CHILD) under the taskbar, at `rect` in its client coordinates.
  virtual std::expected<NativeHandle, platform::SystemError> create_meter_window(
      NativeHandle taskbar, const MeterRect& rect) = 0;
  // SetWindowLongPtrW(GWLP_USERDATA): the state the window procedures hand to the rules.
  virtual void set_user_data(NativeHandle window, MeterState* state) = 0;
  virtual std::expected<void, platform::SystemError> set_timer(NativeHandle window,
                                                               std::uintptr_t id,
                                                               std::uint32_t delay_ms) = 0;
  virtual void kill_timer(NativeHandle window, std::uintptr_t id) = 0;
  // GetMessageW, TranslateMessage and DispatchMessageW of one message: false for WM_QUIT.
  virtual std::expected<bool, platform::SystemError> pump_message() = 0;
  virtual void post_quit_message() = 0;
  // PostMessageW with both parameters 0.
  virtual std::expected<void, platform::SystemError> post_message(NativeHandle window,
                                                                  std::uint32_t message) = 0;
  virtual void destroy_window(NativeHandle window) = 0;

  // RegGetValueW of "SystemUsesLightTheme": none when it cannot be read.
  virtual std::optional<std::uint32_t> system_uses_light_theme() = 0;
  // FindWindowW("Shell_TrayWnd") and FindWindowExW(taskbar, "TrayNotifyWnd").
  virtual NativeHandle find_taskbar() = 0;
  virtual NativeHandle find_notify_area(NativeHandle taskbar) = 0;
  virtual std::optional<MeterRect> client_rect(NativeHandle window) = 0;
  virtual std::optional<ScreenRect> window_rect(NativeHandle window) = 0;
  virtual std::optional<ScreenPoint> screen_to_client(NativeHandle window, ScreenPoint point) = 0;
  virtual std::uint32_t dpi_for_window(NativeHandle window) = 0;
  // SetThreadDpiAwarenessContext(GetWindowDpiAwarenessContext(window)): the previous context,
  // which leave_dpi_context restores.
  virtual std::uintptr_t enter_dpi_context(NativeHandle window) = 0;
  virtual void leave_dpi_context(std::uintptr_t previous) = 0;
  virtual bool is_window(NativeHandle window) = 0;
  virtual NativeHandle get_parent(NativeHandle window) = 0;
  virtual bool is_window_visible(NativeHandle window) = 0;
  // CreateCompatibleDC, CreateDIBSection, SelectObject and UpdateLayeredWindow (ULW_ALPHA) of
  // the picture, top-down rows of `width`.
  virtual std::expected<void, platform::SystemError> update_layered_window(
      NativeHandle window, int width, int height, std::span<const std::uint32_t> argb) = 0;
  // SetWindowPos(SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE) to the client point.
  virtual std::expected<void, platform::SystemError> show_window_at(NativeHandle window,
                                                                    std::int32_t x,
                                                                    std::int32_t y) = 0;
};

// The process's own meter calls: Windows in the Windows build, the simulated shell on Linux.
MeterShell& system_meter_shell();

}  // namespace vorn::win32_taskbar_meter
