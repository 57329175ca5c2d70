/*
 * Records how the windows on the physical displays are placed and later puts back those that no
 * longer are. snapshot_physical_windows walks the displays that are not virtual and has
 * preserve_window note, for each window, its observed state, the display it was found on and the
 * display holding its normal rectangle. repair_preserved_windows looks both displays up by id in
 * the list it is given, shifts the saved rectangles by however far their monitors have moved, and
 * places a window only when its present state differs from that goal. The snapshot therefore has
 * to be taken while the windows still are where they should return to.
 */
#include <algorithm>

#include "core/ascii.h"
#include "window_migration/window_placement.h"
#include "window_migration/window_transfer.h"

namespace vorn::window_migration {
namespace {

// Widening the first operand makes each subtraction 64-bit, so rectangles far apart cannot
// overflow it. Both extents must be positive, or two negative ones would multiply to a false area.
// For (0, 0, 100, 100) and (60, 20, 200, 200), w is 40, h is 80 and the result 3200; rectangles
// that only touch give 0.
std::int64_t overlap_area(const Rect& a, const Rect& b) {
  const std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The physical display whose monitor holds most of the normal rectangle; the later one on a
// tie; `preserved` when none holds any of it.
const display::Display& normal_position_display(const WindowEnvironment& env,
                                                const TrackedWindow& window,
                                                const WindowObservation& observation,
                                                const display::Display& preserved,
                                                const display::DisplayList& displays) {
  const display::Display* best = nullptr;
  std::int64_t best_area = 0;
  for (const display::Display& d : displays) {
    if (d.virtual_display) continue;
    // A display whose monitor cannot be resolved, or for which the conversion fails, is passed
    // over; neither fails the search.
    auto monitor = default_window_target(*env.api, d.rect, env.read_displays);
    if (!monitor) continue;
    // The placement does not say which monitor its workspace coordinates belong to, so they are
    // converted anew for each candidate and measured against that same candidate.
    auto normal = workspace_to_screen(window, observation.placement.normal_position, *monitor);
    if (!normal) continue;
    const std::int64_t area = overlap_area(*normal, monitor->monitor);
    // The test for a positive area is needed because best_area starts at 0, which a display
    // without any overlap would otherwise equal.
    if (area > 0 && area >= best_area) best = &d, best_area = area;
  }
  // The reference points into `displays` or at `preserved`, so it must not outlive them.
  return best ? *best : preserved;
}

// The pointer goes into `displays` and holds only while that list is unchanged. A virtual display
// is passed over even when its id matches.
const display::Display* find_physical(const display::DisplayList& displays, std::string_view id) {
  auto it = std::ranges::find_if(displays, [&](const display::Display& d) {
    return !d.virtual_display && core::ascii_equal_ignoring_case(d.id, id);
  });
  return it == displays.end() ? nullptr : &*it;
}

// The shift is the movement of the monitor's top left corner, not that of its work area. A monitor
// that went from left 1920 to left 0 gives a horizontal offset of -1920.
std::expected<Rect, std::string> moved_by(const Rect& rect, const MonitorInfo& from,
                                          const MonitorInfo& to) {
  return offset_rect(rect, to.monitor.left - from.monitor.left, to.monitor.top - from.monitor.top);
}

// Puts one preserved window back; an error, or nothing when it is there or gone.
std::optional<std::string> repair_window(const WindowEnvironment& env, const PreservedWindow& p,
                                         const display::DisplayList& displays) {
  WindowApi& api = *env.api;
  const TrackedWindow& window = p.window;
  if (!is_same_window(api, window)) return std::nullopt;
  const display::Display* display = find_physical(displays, p.display_id);
  if (display == nullptr)
    return "preserved physical display is unavailable" + window_suffix(window);
  // The normal rectangle may lie on another display than the window did, so both displays have to
  // be present before anything is changed.
  const display::Display* normal_display = find_physical(displays, p.normal_display_id);
  if (normal_display == nullptr)
    return "preserved normal-position display is unavailable" + window_suffix(window);
  // The result has two layers: an error when observing failed, and an empty value when the window
  // is gone, which is no error here.
  Observed now = observe_window(api, window);
  if (!now) return std::move(now.error());
  if (!*now) return std::nullopt;

  // Both monitors are read again, because the record holds their geometry from the time of the
  // snapshot.
  auto d = default_window_target(api, display->rect, env.read_displays);
  if (!d) return std::move(d.error());
  auto nm = default_window_target(api, normal_display->rect, env.read_displays);
  if (!nm) return std::move(nm.error());
  // The shift is made in screen coordinates: the old monitor turns workspace into screen, and the
  // present one turns the shifted result back. A failed step skips those after it, so the one
  // check below reports whichever failed.
  auto normal = workspace_to_screen(window, p.observation.placement.normal_position,
                                    p.normal_display_monitor);
  if (normal) normal = moved_by(*normal, p.normal_display_monitor, *nm);
  if (normal) normal = screen_to_workspace(window, *normal, *nm);
  if (!normal) return std::move(normal.error());

  WindowGoal goal;
  goal.monitor = d->monitor;
  goal.normal = *normal;
  // Minimized is tested first and wins should both flags be set.
  if (p.observation.iconic) {
    goal.state = WindowGoalState::Minimized;
  } else if (p.observation.zoomed) {
    goal.state = WindowGoalState::Maximized;
  } else {
    // Only this state gets an outer rectangle, and the choice of `target` below relies on that.
    goal.state = WindowGoalState::Normal;
    auto outer = moved_by(p.observation.outer, p.display_monitor, *d);
    if (!outer) return std::move(outer.error());
    goal.outer = *outer;
  }
  if (goal.state != WindowGoalState::Minimized) {
    auto dpi = destination_dpi(api, window, display->rect);
    if (!dpi) return std::move(dpi.error());
    goal.dpi = *dpi;
  }
  const bool restore_to_maximized =
      (p.observation.placement.flags & win32::kWpfRestoreToMaximized) != 0;
  const bool now_restore_to_maximized =
      ((*now)->placement.flags & win32::kWpfRestoreToMaximized) != 0;
  // The restore flag is compared separately because goal.restore_to_maximized is filled in only
  // further down. A minimized window that would now restore to the wrong state is thus placed
  // again even if the rest of the goal is met.
  if (goal_satisfied(goal, **now, true,
                     api.monitor_from_rect(d->monitor, win32::kMonitorDefaultToNull)) &&
      restore_to_maximized == now_restore_to_maximized)
    return std::nullopt;

  log_window_state(api, "physical-repair", window, d->monitor);
  Rect target;
  if (goal.state == WindowGoalState::Normal) {
    target = *goal.outer;
  } else {
    // Minimized and maximized windows are placed by their normal rectangle, which goal.normal
    // holds in workspace coordinates, so it is turned back into screen coordinates.
    auto nm2 = default_window_target(api, normal_display->rect, env.read_displays);
    if (!nm2) return std::move(nm2.error());
    auto screen = workspace_to_screen(window, *normal, *nm2);
    if (!screen) return std::move(screen.error());
    target = *screen;
  }
  goal.restore_to_maximized = restore_to_maximized;
  if (Observed placed = place_window(api, *env.clock, window, target, *d, goal); !placed)
    return std::move(placed.error());
  log_window_state(api, "physical-repaired", window, d->monitor);
  return std::nullopt;
}

}  // namespace

std::expected<std::optional<PreservedWindow>, std::string> preserve_window(
    const WindowEnvironment& env, const TrackedWindow& window, const display::Display& display,
    const display::DisplayList& displays) {
  WindowApi& api = *env.api;
  Observed observed = observe_window(api, window);
  if (!observed) return std::unexpected(std::move(observed.error()));
  // The window went away in the meantime: the caller gets an empty record, not an error.
  if (!*observed) return std::nullopt;
  auto monitor = default_window_target(api, display.rect, env.read_displays);
  if (!monitor) return std::unexpected(std::move(monitor.error()));
  const display::Display& normal_display =
      normal_position_display(env, window, **observed, display, displays);
  log_window_state(api, "physical-preserved", window, display.rect);
  auto normal_monitor = default_window_target(api, normal_display.rect, env.read_displays);
  if (!normal_monitor) return std::unexpected(std::move(normal_monitor.error()));
  return PreservedWindow{window,     display.id, normal_display.id,
                         **observed, *monitor,   *normal_monitor};
}

std::expected<std::vector<PreservedWindow>, std::string> snapshot_physical_windows(
    const WindowEnvironment& env, const display::DisplayList& displays) {
  std::vector<PreservedWindow> preserved;
  for (const display::Display& display : displays) {
    if (display.virtual_display) continue;
    // Without a fallback monitor, a display that is no longer attached gives 0 here and not the
    // handle of some neighbour.
    const Hmonitor monitor = env.api->monitor_from_rect(display.rect, win32::kMonitorDefaultToNull);
    if (monitor == 0) return std::unexpected(not_attached("preserved physical display"));
    auto windows = enumerate_monitor_windows(*env.api, monitor, true);
    if (!windows) return std::unexpected(std::move(windows.error()));
    for (const TrackedWindow& window : *windows) {
      // One failing window gives up the whole snapshot, so a returned list is never cut short by
      // an error; windows that are gone are just left out.
      auto record = preserve_window(env, window, display, displays);
      if (!record) return std::unexpected(std::move(record.error()));
      if (*record) preserved.push_back(std::move(**record));
    }
  }
  return preserved;
}

// A failed repair does not stop the ones after it. The messages are joined in the order of
// `preserved`, so failures "a" and "b" come back as "a; b".
std::optional<std::string> repair_preserved_windows(const WindowEnvironment& env,
                                                    const std::vector<PreservedWindow>& preserved,
                                                    const display::DisplayList& displays) {
  std::string errors;
  for (const PreservedWindow& p : preserved) {
    if (auto error = repair_window(env, p, displays)) {
      if (!errors.empty()) errors += "; ";
      errors += *error;
    }
  }
  if (errors.empty()) return std::nullopt;
  return errors;
}

}  // namespace vorn::window_migration
