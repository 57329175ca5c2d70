#pragma once

// The window, desktop and process calls of the screen-clipping overlay detector, one member
// per call: overlay_api_win.cpp over user32, kernel32 and dwmapi, overlay_api_sim.cpp over the
// simulated machine.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "platform/system_error.h"

namespace vorn::input::screenshot {

using Window = std::uintptr_t;
using Desktop = std::uintptr_t;
using Process = std::uintptr_t;

constexpr std::size_t kDesktopNameUnits = 256;  // a 512-byte buffer
constexpr std::size_t kClassNameUnits = 256;
constexpr std::size_t kImageNameUnits = 32768;

class OverlayApi {
 public:
  virtual ~OverlayApi() = default;
  virtual std::uint32_t get_current_thread_id() = 0;
  virtual std::expected<Desktop, platform::SystemError> get_thread_desktop(
      std::uint32_t thread_id) = 0;
  // OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS).
  virtual std::expected<Desktop, platform::SystemError> open_input_desktop() = 0;
  virtual std::expected<void, platform::SystemError> close_desktop(Desktop desktop) = 0;
  // GetUserObjectInformationW(UOI_NAME) into `buffer`, which the caller has zeroed.
  virtual std::expected<void, platform::SystemError> get_user_object_name(
      Desktop desktop, std::span<char16_t, kDesktopNameUnits> buffer) = 0;
  // EnumWindows; `visit` returns false to stop, which is not a failure.
  virtual std::expected<void, platform::SystemError> enum_windows(
      const std::function<bool(Window)>& visit) = 0;
  virtual void enum_child_windows(Window parent, const std::function<bool(Window)>& visit) = 0;
  virtual bool is_window_visible(Window window) = 0;
  virtual bool is_window(Window window) = 0;
  // GetClassNameW into kClassNameUnits units.
  virtual std::expected<std::u16string, platform::SystemError> get_class_name(Window window) = 0;
  // GetWindowThreadProcessId's process id; 0 when it has none.
  virtual std::uint32_t get_window_process_id(Window window) = 0;
  // OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id).
  virtual std::expected<Process, platform::SystemError> open_process(std::uint32_t process_id) = 0;
  // QueryFullProcessImageNameW(0) into kImageNameUnits units.
  virtual std::expected<std::u16string, platform::SystemError> query_full_process_image_name(
      Process process) = 0;
  virtual void close_handle(Process process) = 0;
  // DwmGetWindowAttribute(DWMWA_CLOAKED).
  virtual std::expected<std::uint32_t, platform::SystemError> dwm_cloaked(Window window) = 0;
};

OverlayApi& system_overlay_api();

}  // namespace vorn::input::screenshot
