/*
 * Answers the overlay detector's window, desktop and process calls from the simulated machine.
 * SimOverlayApi has no fields: its methods pass the question on and adapt the answer, turning
 * UTF-8 names into UTF-16 and over-long ones into the Windows error code. Enumerations fetch a
 * complete list first and then feed it to the visitor until that returns false. system_overlay_api
 * hands out the one shared object.
 */
#include <algorithm>

#include "core/utf.h"
#include "input/screenshot/overlay_api.h"
#include "platform/process_info.h"
#include "sim/desktop_session.h"
#include "sim/windows.h"

namespace vorn::input::screenshot {
namespace {

using platform::SystemError;

constexpr std::uint32_t kErrorInsufficientBuffer = 122;

class SimOverlayApi final : public OverlayApi {
 public:
  std::uint32_t get_current_thread_id() override { return platform::current_thread_id(); }
  std::expected<Desktop, SystemError> get_thread_desktop(std::uint32_t thread_id) override {
    return sim::get_thread_desktop(thread_id);
  }
  std::expected<Desktop, SystemError> open_input_desktop() override {
    return sim::open_input_desktop();
  }
  std::expected<void, SystemError> close_desktop(Desktop desktop) override {
    return sim::close_desktop(desktop);
  }
  // As Windows: the name with its terminating zero, or ERROR_INSUFFICIENT_BUFFER.
  std::expected<void, SystemError> get_user_object_name(
      Desktop desktop, std::span<char16_t, kDesktopNameUnits> buffer) override {
    auto name = sim::desktop_name(desktop);
    if (!name) return std::unexpected(name.error());
    const std::u16string units = core::utf8_to_utf16(*name);
    // An equal size is refused too, because the terminating zero needs a unit: 255 units fit the
    // buffer of 256, 256 do not. On failure the buffer is left untouched.
    if (units.size() >= buffer.size())
      return std::unexpected(SystemError::win32(kErrorInsufficientBuffer));
    std::copy(units.begin(), units.end(), buffer.begin());
    buffer[units.size()] = u'\0';
    return {};
  }
  std::expected<void, SystemError> enum_windows(const std::function<bool(Window)>& visit) override {
    auto windows = sim::enum_windows();
    if (!windows) return std::unexpected(windows.error());
    // The visitor sees the list as it was when fetched, and stopping early still counts as
    // success.
    for (const sim::Hwnd window : *windows)
      if (!visit(window)) break;
    return {};
  }
  void enum_child_windows(Window parent, const std::function<bool(Window)>& visit) override {
    for (const sim::Hwnd child : sim::enum_child_windows(parent))
      if (!visit(child)) break;
  }
  bool is_window_visible(Window window) override { return sim::is_window_visible(window); }
  bool is_window(Window window) override { return sim::is_window(window); }
  std::expected<std::u16string, SystemError> get_class_name(Window window) override {
    return sim::get_class_name(window, kClassNameUnits);
  }
  std::uint32_t get_window_process_id(Window window) override {
    const auto owner = sim::get_window_thread_process_id(window);
    // Zero stands for a window without an owner, which the detector tests before it opens a
    // process.
    return owner ? owner->process_id : 0;
  }
  // The simulated machine keeps no process handles: the handle is the process id.
  std::expected<Process, SystemError> open_process(std::uint32_t process_id) override {
    // The call is made for its error alone; its value is not used.
    if (auto opened = sim::open_process(process_id); !opened)
      return std::unexpected(opened.error());
    return process_id;
  }
  std::expected<std::u16string, SystemError> query_full_process_image_name(
      Process process) override {
    // The cast loses nothing for a handle from open_process, which was widened from a 32-bit id.
    auto path = sim::query_full_process_image_name(static_cast<std::uint32_t>(process));
    if (!path) return std::unexpected(path.error());
    std::u16string units = core::utf8_to_utf16(*path);
    if (units.size() >= kImageNameUnits)
      return std::unexpected(SystemError::win32(kErrorInsufficientBuffer));
    return units;
  }
  // There is nothing to release, since open_process gave out a plain number.
  void close_handle(Process) override {}
  std::expected<std::uint32_t, SystemError> dwm_cloaked(Window window) override {
    return sim::dwm_cloaked(window);
  }
};

}  // namespace

OverlayApi& system_overlay_api() {
  // Built on the first call and shared by later ones; having no fields, it needs no lock.
  static SimOverlayApi api;
  return api;
}

}  // namespace vorn::input::screenshot
