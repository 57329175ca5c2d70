/*
 * Keeps a mirror window above the taskbar by reacting to reorder events. Creating the guard
 * installs a hook and fills a per-thread state; each event then walks the windows from the front
 * and raises the mirror if a covering taskbar comes first. The hook procedure gets no user data,
 * so that state is its only link to the guard, and creation, events and drop belong on one thread.
 */
#include "renderer/taskbar_guard.h"

#include <optional>
#include <string_view>

#include "diagnostics/logger.h"

namespace vorn::renderer {
namespace {

constexpr std::uint32_t kEventObjectReorder = 0x8004;
// SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE.
constexpr std::uint32_t kRaiseFlags = 0x13;
// Long enough for both taskbar class names, the longer having 22 characters; a longer name that is
// cut cannot equal either.
constexpr std::size_t kClassNameUnits = 64;

struct GuardState {
  WindowHandle window = 0;
  std::uint64_t reorder_events = 0;
  std::uint64_t corrections = 0;
};

// The guard of this thread's mirror window; empty while a notification is being handled, so a
// correction's own reorder cannot recurse.
thread_local std::optional<GuardState> guard_state;

using renderer_host::debug_window_handle;

void log_debug(std::string_view stage, const std::string& text) {
  diagnostics::log_event(diagnostics::Level::Debug, "renderer", stage, std::nullopt, text);
}

// Win32 calls of the hook that fail without an error code still did their work.
template <class T>
bool failed_with_code(const std::expected<T, platform::SystemError>& result) {
  return !result && result.error().code() != 0;
}

// Touching edges do not count: a taskbar starting at x 1920 does not overlap a mirror whose right
// edge is 1920.
bool overlap(const display::Rect& a, const display::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

std::expected<TaskbarGuard, std::string> TaskbarGuard::create(WindowHandle window) {
  auto hook =
      api::set_win_event_hook(kEventObjectReorder, kEventObjectReorder, taskbar_reorder_hook);
  if (!hook) {
    return std::unexpected("SetWinEventHook(EVENT_OBJECT_REORDER) failed: " +
                           hook.error().to_display());
  }
  guard_state = GuardState{window, 0, 0};
  // The guard is moved into the result, which leaves hook_ at 0 in the temporary; its destructor
  // therefore does not unhook or clear the state.
  return TaskbarGuard(*hook);
}

void TaskbarGuard::drop() {
  // Covers a moved-from guard and a second drop, such as the destructor after an explicit call.
  if (hook_ == 0) return;
  (void)api::unhook_win_event(hook_);
  hook_ = 0;
  std::optional<GuardState> state = std::exchange(guard_state, std::nullopt);
  if (!state) return;
  log_debug("taskbar-guard-stop", "window=" + debug_window_handle(state->window) +
                                      " reorder_events=" + std::to_string(state->reorder_events) +
                                      " corrections=" + std::to_string(state->corrections));
}

bool find_covering_taskbar(WindowHandle window, TaskbarSearch& search) {
  // Windows come front to back, so whatever follows the mirror lies behind it and cannot cover it.
  if (window == search.mirror) return false;
  if (!api::is_window_visible(window)) return true;
  const auto name = api::get_class_name(window, kClassNameUnits);
  if (!name || (*name != u"Shell_TrayWnd" && *name != u"Shell_SecondaryTrayWnd")) return true;
  const auto rect = api::get_window_rect(window);
  if (!rect) return true;
  if (!overlap(*rect, search.mirror_rect)) return true;
  search.taskbar = window;
  search.found = true;
  return false;
}

void taskbar_reorder_hook(api::Hook, std::uint32_t, WindowHandle window, std::int32_t object_id,
                          std::int32_t child_id, std::uint32_t, std::uint32_t) {
  std::optional<GuardState> taken = std::exchange(guard_state, std::nullopt);
  if (!taken) return;
  GuardState state = *taken;
  ++state.reorder_events;
  if (api::is_window_visible(state.window)) {
    const auto rect = api::get_window_rect(state.window);
    if (!failed_with_code(rect)) {
      // A rectangle that failed with code 0 is taken as empty instead of ending the check.
      TaskbarSearch search{false, 0, state.window, rect.value_or(display::Rect{})};
      api::enum_windows([&](WindowHandle w) { return find_covering_taskbar(w, search); });
      if (search.found &&
          !failed_with_code(api::set_window_pos_topmost(state.window, 0, 0, 0, 0, kRaiseFlags))) {
        ++state.corrections;
        log_debug("taskbar-guard-correct",
                  "window=" + debug_window_handle(state.window) +
                      " taskbar=" + debug_window_handle(search.taskbar) + " event_window=" +
                      debug_window_handle(window) + " object=" + std::to_string(object_id) +
                      " child=" + std::to_string(child_id) +
                      " reorder_events=" + std::to_string(state.reorder_events) +
                      " corrections=" + std::to_string(state.corrections));
      }
    }
  }
  // Put back on every path past the empty check, or later events would be ignored and drop would
  // log no counts.
  guard_state = state;
}

}  // namespace vorn::renderer
