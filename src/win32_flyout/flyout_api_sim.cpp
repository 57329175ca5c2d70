/*
 * Answers the flyout's window, monitor and hook calls from the simulated machine, turning its
 * rectangles, points and results into the flyout's own types. A failed query becomes an empty
 * optional or false, and a failed hook installation passes on the simulator's error. The hook
 * calls share one sink per thread: set_mouse_hook stores it, mouse_procedure forwards events to it
 * and unhook_mouse_hook clears it. Setting, pumping and unhooking therefore belong on the same
 * thread.
 */
#include "core/utf.h"
#include "sim/cursor.h"
#include "sim/input.h"
#include "sim/monitors.h"
#include "sim/window_placement.h"
#include "sim/windows.h"
#include "win32_flyout/flyout_api.h"

namespace vorn::win32_flyout::api {
namespace {

ScreenRect screen_rect(const sim::Rect& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

// The hooking thread's sink: the simulated hook procedure has no room for one.
thread_local MousePressSink hook_sink = nullptr;

std::int64_t mouse_procedure(int code, std::uint64_t message, const sim::MouseHookData& data) {
  // A negative code still reaches the sink, but with a default point: the event's coordinates are
  // used only for codes of 0 and up.
  if (hook_sink != nullptr)
    hook_sink(code, static_cast<std::uint32_t>(message),
              code >= 0 ? ScreenPoint{data.x, data.y} : ScreenPoint{});
  return 0;  // CallNextHookEx
}

}  // namespace

std::optional<ScreenPoint> get_cursor_pos() {
  auto cursor = sim::get_cursor_pos();
  if (!cursor) return std::nullopt;
  return ScreenPoint{cursor->x, cursor->y};
}

std::optional<MonitorArea> nearest_monitor_area(ScreenPoint point) {
  const sim::Hmonitor monitor =
      sim::monitor_from_point(point.x, point.y, sim::win32::kMonitorDefaultToNearest);
  auto info = sim::get_monitor_info(monitor);
  if (!info) return std::nullopt;
  return MonitorArea{screen_rect(info->monitor), screen_rect(info->work)};
}

std::optional<ScreenRect> window_rect(NativeHandle window) {
  auto rect = sim::get_window_rect(window);
  if (!rect) return std::nullopt;
  return screen_rect(*rect);
}

bool move_window(NativeHandle window, ScreenPoint position) {
  // The zero size and kHwndTop have no effect: the no-size and no-z-order flags reduce the call to
  // a move.
  return sim::set_window_pos(
             window, sim::kHwndTop, position.x, position.y, 0, 0,
             sim::win32::kSwpNoSize | sim::win32::kSwpNoZOrder | sim::win32::kSwpNoActivate)
      .has_value();
}

NativeHandle root_window_from_point(ScreenPoint point) {
  const sim::Hwnd window = sim::window_from_point(point.x, point.y);
  // A point over no window ends here with 0, without asking for the ancestor of handle 0.
  return window == 0 ? 0 : sim::get_root_ancestor(window);
}

NativeHandle desktop_window() { return sim::get_desktop_window(); }
NativeHandle shell_window() { return sim::get_shell_window(); }

std::optional<std::string> class_name(NativeHandle window) {
  auto name = sim::get_class_name(window, 256);
  if (!name) return std::nullopt;
  return core::utf16_to_utf8(*name);
}

bool is_zoomed(NativeHandle window) { return sim::is_zoomed(window); }

// Simulated windows have no invisible resize borders: the frame is the window's rectangle.
std::optional<ScreenRect> extended_frame_bounds(NativeHandle window) { return window_rect(window); }

// The simulated machine has no foreground: a live window takes it.
bool set_foreground_window(NativeHandle window) { return window != 0 && sim::is_window(window); }

void create_message_queue() { (void)sim::peek_message(0, 0, 0, sim::win32::kPmNoRemove); }

std::expected<std::uintptr_t, platform::SystemError> set_mouse_hook(MousePressSink sink) {
  // The sink is in place before the hook, so that the first event already finds it. A failed
  // installation takes it out again.
  hook_sink = sink;
  auto hook = sim::set_mouse_hook(mouse_procedure);
  if (!hook) {
    hook_sink = nullptr;
    return std::unexpected(hook.error());
  }
  return static_cast<std::uintptr_t>(*hook);
}

void unhook_mouse_hook(std::uintptr_t hook) {
  (void)sim::unhook_windows_hook(hook);
  hook_sink = nullptr;
}

bool pump_message() {
  sim::Msg message;
  if (!sim::get_message(message, 0, 0, 0)) return false;
  (void)sim::translate_message(message);
  (void)sim::dispatch_message(message);
  return true;
}

bool post_quit_to_thread(std::uint32_t thread_id) {
  // True means only that the quit was posted, not that the thread has taken it from its queue yet.
  return sim::post_thread_message(thread_id, sim::win32::kWmQuit, 0, 0).has_value();
}

}  // namespace vorn::win32_flyout::api
