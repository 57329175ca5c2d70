/*
 * Brings one window to a goal on a destination monitor and waits until it is observed there.
 * place_window picks the route from the goal and the current state; its steps change the window
 * through SetWindowPlacement or SetWindowPos, then wait_for_goal polls until the goal holds or the
 * deadline passes. An Observed result is an error, nullopt for a window that is gone, or the
 * observation that met the goal, and callers pass the first two on at once. Because the window
 * belongs to another process that may hang, responsiveness is probed between steps.
 */
#include "window_migration/window_placement.h"

#include <algorithm>

namespace vorn::window_migration {
namespace {

// Returns 0 both when the goal names no monitor and when its rectangle touches none.
// satisfied_with_monitor tells these apart by passing whether a monitor was named.
Hmonitor expected_monitor(WindowApi& api, const WindowGoal& goal) {
  return goal.monitor ? api.monitor_from_rect(*goal.monitor, win32::kMonitorDefaultToNull) : 0;
}

bool satisfied_with_monitor(WindowApi& api, const WindowGoal& goal, const WindowObservation& o) {
  return goal_satisfied(goal, o, goal.monitor.has_value(), expected_monitor(api, goal));
}

// Strict comparison means that touching edges do not overlap: with a.right 1920 and b.left 1920
// the test is 1920 > 1920, which is false.
bool overlaps(const Rect& a, const Rect& b) {
  return std::min(a.right, b.right) > std::max(a.left, b.left) &&
         std::min(a.bottom, b.bottom) > std::max(a.top, b.top);
}

// The responsiveness test between two steps: gone (false) unless the window stays the same.
std::expected<bool, std::string> still_responsive(WindowApi& api, const TrackedWindow& window) {
  // Tested before the probe so that a closed window is reported as gone, and again afterwards
  // because the probe may wait as long as its timeout.
  if (!is_same_window(api, window)) return false;
  if (auto probe = check_window_responsive(api, window); !probe)
    return std::unexpected(std::move(probe.error()));
  return is_same_window(api, window);
}

// Works on a copy, so the flags and the minimized and maximized positions of the given placement
// carry over.
WindowPlacement with_show(WindowPlacement placement, std::uint32_t show_cmd, const Rect& normal) {
  placement.show_cmd = show_cmd;
  placement.normal_position = normal;
  return placement;
}

// Works in up to two steps: the first gets the window minimized on the destination, using the work
// area as its normal rectangle, and the second sets the final normal rectangle. The first is
// skipped when the window already stands there.
Observed place_minimized(WindowApi& api, core::Clock& clock, const TrackedWindow& window,
                         const WindowObservation& observed, const MonitorInfo& destination,
                         const WindowGoal& goal, const Rect& placement_normal) {
  auto normal = workspace_to_screen(window, observed.placement.normal_position, destination);
  if (!normal) return std::unexpected(std::move(normal.error()));
  const WindowGoal minimized = state_goal(WindowGoalState::Minimized, destination.monitor);
  // Being minimized on the right monitor is not enough; the rectangle it restores to must reach
  // the destination too. One of 0 to 800 across misses a monitor of 1920 to 3840, as 800 > 1920 is
  // false, so the first step runs.
  if (!satisfied_with_monitor(api, minimized, observed) ||
      !overlaps(*normal, destination.monitor)) {
    auto work = screen_to_workspace(window, destination.work, destination);
    if (!work) return std::unexpected(std::move(work.error()));
    Observed established = apply_window_placement(
        api, clock, window, with_show(observed.placement, win32::kSwShowMinimized, *work),
        minimized, "establish minimized monitor");
    if (!established || !established->has_value()) return established;
  }
  // The saved placement is preferred because it holds the flags and positions from when the window
  // was collected, before the first step changed them.
  const WindowPlacement& base = window.saved ? window.saved->placement : observed.placement;
  return apply_window_placement(api, clock, window,
                                with_show(base, win32::kSwShowMinimized, placement_normal), goal,
                                "place minimized window");
}

}  // namespace

std::expected<void, std::string> check_window_responsive(WindowApi& api,
                                                         const TrackedWindow& window) {
  // WM_NULL asks nothing of the window; an answer only shows that its thread handles messages. A
  // result of 0 is an error only while the window still exists, so success here can also mean that
  // it closed, and still_responsive checks for that.
  const std::int64_t answered =
      api.send_message_timeout(window.hwnd, win32::kWmNull, 0, 0,
                               win32::kSmtoAbortIfHung | win32::kSmtoErrorOnExit,
                               kResponsivenessTimeoutMs);
  if (answered == 0 && is_same_window(api, window))
    return std::unexpected("window responsiveness check failed before the next placement" +
                           window_suffix(window));
  return {};
}

// Turns edges into a position and size: 100,50 to 900,650 becomes an 800 by 600 window at 100,50.
std::expected<void, std::uint32_t> set_window_rect(WindowApi& api, Hwnd window, const Rect& rect) {
  if (!api.set_window_pos(window, 0, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, win32::kSetWindowRectFlags))
    return std::unexpected(api.last_error());
  return {};
}

Observed wait_for_goal(WindowApi& api, core::Clock& clock, const TrackedWindow& window,
                       const WindowGoal& goal, std::string_view step) {
  const core::TimePoint deadline = clock.now() + kSettleDeadline;
  for (;;) {
    // Lets messages sent by other threads be delivered to this one without removing posted ones.
    // Otherwise a process sending to this thread could stay blocked during the wait.
    api.peek_message(win32::kPmNoRemove | win32::kPmQsSendMessage);
    Observed observed = observe_window(api, window);
    if (!observed || !observed->has_value()) return observed;
    if (satisfied_with_monitor(api, goal, **observed)) return observed;
    // Tested after the observation, so the goal is checked at least once and a window that settles
    // during the last sleep still succeeds.
    if (clock.now() >= deadline)
      return std::unexpected(std::string(step) + " did not settle; expected=" + render(goal) +
                             "; actual=" + render(**observed) + window_suffix(window));
    clock.sleep_for(kSettlePoll);
  }
}

Observed apply_window_placement(WindowApi& api, core::Clock& clock, const TrackedWindow& window,
                                const WindowPlacement& placement, const WindowGoal& goal,
                                std::string_view step) {
  auto responsive = still_responsive(api, window);
  if (!responsive) return std::unexpected(std::move(responsive.error()));
  if (!*responsive) return std::nullopt;
  // The async flag keeps the call from blocking on the window's own thread. Its return therefore
  // does not show that the window has changed, which is why the wait follows.
  WindowPlacement async = placement;
  async.flags |= win32::kWpfAsyncWindowPlacement;
  if (!api.set_window_placement(window.hwnd, async))
    return std::unexpected(std::string(step) + ": " + system_error_text(api.last_error()) +
                           window_suffix(window));
  return wait_for_goal(api, clock, window, goal, step);
}

Observed restore_movable_window_state(WindowApi& api, core::Clock& clock,
                                      const TrackedWindow& window, const Rect& normal) {
  Observed observed = observe_window(api, window);
  if (!observed || !observed->has_value()) return observed;
  const WindowGoal restored = state_goal(WindowGoalState::Restored);
  // The goal names only a state, so no monitor is compared, and a window already restored is left
  // untouched.
  if (goal_satisfied(restored, **observed, false, 0)) return observed;
  WindowPlacement placement = with_show((*observed)->placement, win32::kSwShowNoActivate, normal);
  // With this flag left on, a minimized window would come back maximized instead of at its normal
  // rectangle.
  placement.flags &= ~win32::kWpfRestoreToMaximized;
  return apply_window_placement(api, clock, window, placement, restored,
                                "restore movable window state");
}

Observed move_normal_window(WindowApi& api, core::Clock& clock, const TrackedWindow& window,
                            const Rect& target, const Rect& monitor_rect) {
  auto dpi = destination_dpi(api, window, monitor_rect);
  if (!dpi) return std::unexpected(std::move(dpi.error()));
  if (auto moved = set_window_rect(api, window.hwnd, target); !moved)
    return std::unexpected("move normal window: " + system_error_text(moved.error()) +
                           window_suffix(window));
  // No rectangle here: a window crossing to another DPI rescales itself; this lets it arrive.
  return wait_for_goal(api, clock, window, state_goal(WindowGoalState::Normal, monitor_rect, *dpi),
                       "move normal window");
}

// Expects target in screen coordinates. Returns early if the goal is already met; otherwise
// minimized goals, windows already maximized on the destination and all remaining cases take
// separate routes.
Observed place_window(WindowApi& api, core::Clock& clock, const TrackedWindow& window,
                      const Rect& target, const MonitorInfo& destination, const WindowGoal& goal) {
  Observed first = observe_window(api, window);
  if (!first || !first->has_value()) return first;
  const WindowObservation observed = **first;
  if (satisfied_with_monitor(api, goal, observed)) return first;

  auto responsive = still_responsive(api, window);
  if (!responsive) return std::unexpected(std::move(responsive.error()));
  if (!*responsive) return std::nullopt;

  auto target_normal = screen_to_workspace(window, target, destination);
  if (!target_normal) return std::unexpected(std::move(target_normal.error()));
  // The goal's own normal rectangle takes precedence and is already in placement coordinates,
  // whereas target had to be converted.
  const Rect placement_normal = goal.normal.value_or(*target_normal);

  if (goal.state == WindowGoalState::Minimized)
    return place_minimized(api, clock, window, observed, destination, goal, placement_normal);

  if (goal.state == WindowGoalState::Maximized) {
    auto dpi = destination_dpi(api, window, destination.monitor);
    if (!dpi) return std::unexpected(std::move(dpi.error()));
    const WindowGoal there = state_goal(WindowGoalState::Maximized, destination.monitor, *dpi);
    // Already maximized there at the right DPI, the window can miss only another part of the goal,
    // such as its normal rectangle. Setting the placement again is enough, with no visit to the
    // restored state.
    if (goal_satisfied(there, observed, goal.monitor.has_value(), expected_monitor(api, goal)))
      return apply_window_placement(
          api, clock, window,
          with_show(observed.placement, win32::kSwShowMaximized, placement_normal), goal,
          "place maximized window");
  }

  // The moves below set a plain rectangle, so a minimized or maximized window has to be restored
  // first.
  Observed restored = restore_movable_window_state(api, clock, window, *target_normal);
  if (!restored || !restored->has_value()) return restored;
  auto dpi = destination_dpi(api, window, destination.monitor);
  if (!dpi) return std::unexpected(std::move(dpi.error()));
  const WindowGoal normal_goal = state_goal(WindowGoalState::Normal, destination.monitor, *dpi);

  // Going from 96 to 144 DPI, an 800 wide window may rescale itself to 1200 on arrival. This first
  // move lets that happen, and the second one below sets the exact target. The second is skipped
  // only when a normal goal is already met with the outer rectangle equal to target.
  if (*dpi != (*restored)->dpi) {
    Observed moved = move_normal_window(api, clock, window, target, destination.monitor);
    if (!moved || !moved->has_value()) return moved;
    if (goal.state == WindowGoalState::Normal && (*moved)->outer == target &&
        satisfied_with_monitor(api, goal, **moved))
      return moved;
  }

  responsive = still_responsive(api, window);
  if (!responsive) return std::unexpected(std::move(responsive.error()));
  if (!*responsive) return std::nullopt;
  if (auto placed = set_window_rect(api, window.hwnd, target); !placed)
    return std::unexpected("place window: " + system_error_text(placed.error()) +
                           window_suffix(window));
  if (goal.state != WindowGoalState::Maximized)
    return wait_for_goal(api, clock, window, goal, "place window");

  // Maximizing applies to the monitor the window is on, so it must first be seen in the normal
  // state on the destination at its DPI.
  Observed prepared = wait_for_goal(api, clock, window, normal_goal, "prepare maximized destination");
  if (!prepared || !prepared->has_value()) return prepared;
  // Observed afresh so that the maximizing placement builds on the values after the move, not on
  // those read at the start.
  Observed again = observe_window(api, window);
  if (!again || !again->has_value()) return again;
  return apply_window_placement(
      api, clock, window,
      with_show((*again)->placement, win32::kSwShowMaximized, placement_normal), goal,
      "place maximized window");
}

}  // namespace vorn::window_migration
