/*
 * Answers the WindowApi calls from the simulated window system, so that the migration code can run
 * against it unchanged. Members call a function in sim, convert rectangles, strings and DPI
 * contexts on the way, and turn a failed result into the false or 0 that the Windows call would
 * return. The error code goes through fail or fail_with into a variable kept per thread, where
 * last_error finds it. A caller has to read it after the failed call and before another one fails
 * on the same thread.
 */
#include "core/utf.h"
#include "platform/process_info.h"
#include "sim/monitors.h"
#include "sim/window_placement.h"
#include "sim/windows.h"
#include "window_migration/window_api.h"

namespace vorn::window_migration {
namespace {

sim::Rect to_sim(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
Rect from_sim(const sim::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The DPI_AWARENESS_CONTEXT handles of unaware, system, per-monitor and per-monitor v2.
constexpr DpiAwarenessContext kContextUnaware = -1, kContextSystem = -2, kContextPerMonitor = -3;

// Per-monitor awareness comes out as -3, never as the v2 handle -4, since the simulation has one
// value for both. The 0 after the switch, meaning no context, covers a value outside the
// enumeration.
DpiAwarenessContext context_of(sim::DpiAwareness awareness) {
  switch (awareness) {
    case sim::DpiAwareness::Unaware: return kContextUnaware;
    case sim::DpiAwareness::System: return kContextSystem;
    case sim::DpiAwareness::PerMonitor: return kContextPerMonitor;
  }
  return 0;
}

// The way back accepts both per-monitor handles, so -4 becomes PerMonitor and would return from
// context_of as -3. Code that compares contexts must not expect the v2 handle to survive the round
// trip. Any other value, 0 included, gives nothing.
std::optional<sim::DpiAwareness> awareness_of(DpiAwarenessContext context) {
  switch (context) {
    case kContextUnaware: return sim::DpiAwareness::Unaware;
    case kContextSystem: return sim::DpiAwareness::System;
    case kContextPerMonitor:
    case win32::kDpiAwarenessContextPerMonitorAwareV2: return sim::DpiAwareness::PerMonitor;
    default: return std::nullopt;
  }
}

class SimulatedWindowApi final : public WindowApi {
 public:
  bool enum_windows(const std::function<bool(Hwnd)>& callback) override {
    // The list is fetched whole before the first callback runs.
    auto windows = sim::enum_windows();
    if (!windows) return fail(windows.error());
    // A callback that ends the walk makes the result false, as it does with EnumWindows. Code 0 is
    // recorded then, so that an older error is not taken for the reason.
    for (sim::Hwnd window : *windows)
      if (!callback(window)) return fail_with(0);
    return true;
  }
  bool is_window_visible(Hwnd window) override { return sim::is_window_visible(window); }
  Hwnd get_desktop_window() override { return sim::get_desktop_window(); }
  Hwnd get_shell_window() override { return sim::get_shell_window(); }
  std::uint32_t get_window_thread_process_id(Hwnd window, std::uint32_t& process_id) override {
    const auto ids = sim::get_window_thread_process_id(window);
    // The false from fail_with becomes thread id 0, and process_id keeps the value the caller had
    // in it.
    if (!ids) return fail_with(sim::win32::kErrorInvalidWindowHandle);
    process_id = ids->process_id;
    return ids->thread_id;
  }
  std::uint32_t get_current_process_id() override { return platform::current_process_id(); }
  bool is_iconic(Hwnd window) override { return sim::is_iconic(window); }
  bool is_zoomed(Hwnd window) override { return sim::is_zoomed(window); }
  bool is_window(Hwnd window) override { return sim::is_window(window); }
  int get_class_name(Hwnd window, std::u16string& name) override {
    auto text = sim::get_class_name(window, 256);
    // On failure the length is 0 and `name` is left as it was.
    if (!text) return fail(text.error());
    name = std::move(*text);
    return static_cast<int>(name.size());
  }
  std::int64_t get_window_long_ptr(Hwnd window, int index) override {
    auto value = sim::get_window_long_ptr(window, index);
    if (!value) return fail(value.error());
    return *value;
  }
  // The error travels in the returned HRESULT, and last_error is not touched. `cloaked` is written
  // only on success.
  std::int32_t dwm_get_cloaked(Hwnd window, std::uint32_t& cloaked) override {
    auto value = sim::dwm_cloaked(window);
    if (!value) return static_cast<std::int32_t>(value.error().hresult());
    cloaked = *value;
    return 0;
  }
  bool get_window_rect(Hwnd window, Rect& rect) override {
    auto value = sim::get_window_rect(window);
    if (!value) return fail(value.error());
    rect = from_sim(*value);
    return true;
  }
  bool get_window_placement(Hwnd window, WindowPlacement& placement) override {
    auto value = sim::get_window_placement(window);
    if (!value) return fail(value.error());
    // The simulation supplies flags, show command and normal rectangle. The minimized and
    // maximized positions are filled with -1, and `length` stays as the caller set it.
    placement.flags = value->flags;
    placement.show_cmd = value->show_cmd;
    placement.min_position = {-1, -1};
    placement.max_position = {-1, -1};
    placement.normal_position = from_sim(value->normal);
    return true;
  }
  bool set_window_placement(Hwnd window, const WindowPlacement& placement) override {
    // Only these three fields are passed on; the length and the minimized and maximized positions
    // have no effect here.
    auto done = sim::set_window_placement(
        window, {placement.flags, placement.show_cmd, to_sim(placement.normal_position)});
    // The error is read only when `done` holds none of the success state, since || stops at a
    // success.
    return done || fail(done.error());
  }
  bool set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height, std::uint32_t flags) override {
    auto done = sim::set_window_pos(window, insert_after, x, y, width, height, flags);
    return done || fail(done.error());
  }
  Hmonitor monitor_from_window(Hwnd window, std::uint32_t flags) override {
    return sim::monitor_from_window(window, flags);
  }
  Hmonitor monitor_from_rect(const Rect& rect, std::uint32_t flags) override {
    return sim::monitor_from_rect(to_sim(rect), flags);
  }
  bool get_monitor_info(Hmonitor monitor, MonitorInfo& info) override {
    auto value = sim::get_monitor_info(monitor);
    if (!value) return fail(value.error());
    // 1 is the primary monitor bit of the MONITORINFO flags.
    info = {from_sim(value->monitor), from_sim(value->work), value->primary ? 1u : 0u};
    return true;
  }
  std::uint32_t get_dpi_for_window(Hwnd window) override { return sim::get_dpi_for_window(window); }
  DpiAwarenessContext get_window_dpi_awareness_context(Hwnd window) override {
    const auto awareness = sim::window_dpi_awareness(window);
    // A window whose awareness cannot be told gives 0, without an error code being recorded.
    return awareness ? context_of(*awareness) : 0;
  }
  int get_awareness_from_dpi_awareness_context(DpiAwarenessContext context) override {
    const auto awareness = awareness_of(context);
    // The enumeration's number is returned as it is, so its values have to agree with
    // DPI_AWARENESS, where per-monitor is 2. An unknown context gives -1.
    return awareness ? static_cast<int>(*awareness) : -1;
  }
  DpiAwarenessContext set_thread_dpi_awareness_context(DpiAwarenessContext context) override {
    // An unknown context is refused before the thread's awareness is changed. On success the
    // previous context is returned, which is not 0 for any of the three known values.
    const auto awareness = awareness_of(context);
    if (!awareness) return fail_with(sim::win32::kErrorInvalidParameter);
    return context_of(sim::set_thread_dpi_awareness(*awareness));
  }
  Hwnd create_window_ex(std::uint32_t ex_style, const std::u16string& class_name,
                        const std::u16string& title, std::uint32_t style, std::int32_t x,
                        std::int32_t y, std::int32_t width, std::int32_t height) override {
    // The simulation takes its strings as UTF-8, unlike the UTF-16 of the interface.
    auto window = sim::create_window({ex_style, core::utf16_to_utf8(class_name),
                                      core::utf16_to_utf8(title), style, x, y, width, height, 0});
    if (!window) return fail(window.error());
    return *window;
  }
  bool destroy_window(Hwnd window) override {
    auto done = sim::destroy_window(window);
    return done || fail(done.error());
  }
  // The message, its parameters and the flags are ignored: the answer depends on the window and
  // the timeout alone.
  std::int64_t send_message_timeout(Hwnd window, std::uint32_t, std::uint64_t, std::int64_t,
                                    std::uint32_t, std::uint32_t timeout_ms) override {
    auto answer = sim::send_message_timeout(window, timeout_ms);
    if (!answer) return fail(answer.error());
    return *answer;
  }
  bool peek_message(std::uint32_t flags) override {
    return sim::peek_message(0, 0, 0, flags).has_value();
  }
  std::uint32_t last_error() override { return last_error_; }

 private:
  // Both helpers return false, which converts to 0 in the members that return a number or a
  // handle, so one return statement records the code and gives the failure value. Successful calls
  // do not reset the code, so it means something only after a failure.
  bool fail(const platform::SystemError& error) { return fail_with(error.code()); }
  bool fail_with(std::uint32_t code) {
    last_error_ = code;
    return false;
  }

  // Kept per thread, as GetLastError is, so a failure on one thread does not replace the code
  // another is about to read.
  static thread_local std::uint32_t last_error_;
};

thread_local std::uint32_t SimulatedWindowApi::last_error_ = 0;

}  // namespace

// The one instance is made on the first call, which the language guards against threads arriving
// together, and it is shared from then on.
WindowApi& system_window_api() {
  static SimulatedWindowApi api;
  return api;
}

}  // namespace vorn::window_migration
