/*
 * Lifts the cursor boundary while a screenshot is taken and puts it back afterwards. keyboard_hook
 * sees the shortcut, starts a session with a timer and a raised pause count, and begins
 * navigation, in which mouse events and raw input carry the cursor across screen edges.
 * handle_screenshot_timer watches the overlay and ends the session through
 * finish_screenshot_session, which can bring the cursor back to the source, or
 * end_screenshot_session; both lead to resume_after_screenshot. The session belongs to the guard
 * state, while s.state is shared and used under s.mutex. The cursor is moved with that mutex
 * released.
 */
#include "input/screenshot_mode.h"

#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "input/cursor_boundary.h"
#include "input/cursor_placement.h"
#include "input/guard_rules.h"
#include "input/guard_thread.h"
#include "input/warning.h"

namespace vorn::input {
namespace {

using screenshot::OverlayState;

bool key_down(std::uint32_t vk_code) {
  // The top bit tells that the key is down now; the other bits are masked off.
  return (static_cast<std::uint16_t>(input_api().get_async_key_state(vk_code)) & 0x8000) != 0;
}

// Tick counts wrap after 49 days; a difference in the signed range tells the order.
bool later_than(std::uint32_t time, std::uint32_t reference) {
  // Across the wrap, time 5 against reference 0xFFFFFFFB gives 10, so it is later. Equal times
  // give 0 and do not count as later.
  return static_cast<std::int32_t>(time - reference) > 0;
}

void apply_or_warn(GuardSharedState& state, const char* label) {
  if (auto applied = apply_cursor_boundary(state, cursor_api()); !applied)
    print_warning(std::string(label) + applied.error());
}

// The navigation that applies to an event: it exists and the guard's clip is its appearance.
ScreenshotNavigation* clipped_navigation(GuardSharedState& state) {
  auto& navigation = state.screenshot_navigation;
  if (!navigation || !state.cursor_clip.guard_clip_active ||
      navigation->current_entry().appearance != state.cursor_clip.guard_clip)
    return nullptr;
  // Points into the shared state, so it may be used only while the mutex is held and until the
  // navigation is dropped.
  return &*navigation;
}

// A failed clip after a transition: navigation ends and the boundary without it applies.
void abandon_navigation(InputGuardShared& s, const std::string& label, const std::string& error) {
  // Runs under the caller's lock. Navigation is dropped before the boundary is applied again, as a
  // second try with it in place would ask for the clip that just failed.
  print_warning(label + error);
  drop_screenshot_navigation(s);
  (void)apply_cursor_boundary(s.state, cursor_api());
}

std::vector<NavigationEntry> navigation_entries(const NavigationMap& map) {
  std::vector<NavigationEntry> entries;
  for (const Rect& monitor : map.allowed_monitors()) {
    Rect appearance = monitor;
    // The first pair with this source decides where the monitor appears; a monitor without a pair
    // appears at its own place.
    for (const RectPair& pair : map.pairs())
      if (pair.source == monitor) {
        appearance = pair.target;
        break;
      }
    entries.push_back({monitor, appearance});
  }
  return entries;
}

// The cursor relative to the target, when it lies on it.
std::optional<Point> target_local(const GuardThreadState& guard, Point cursor) {
  // The difference of two 32-bit coordinates can need 33 bits, hence the wider type before the
  // subtraction.
  const std::int64_t x = std::int64_t{cursor.x} - guard.target.left;
  const std::int64_t y = std::int64_t{cursor.y} - guard.target.top;
  const std::int64_t width = std::int64_t{guard.target.right} - guard.target.left;
  const std::int64_t height = std::int64_t{guard.target.bottom} - guard.target.top;
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  return Point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// Restores the capture the shortcut released, at the source point. What fails is rolled back
// completely and the cursor goes back to `cursor`.
void restore_capture(GuardThreadState& guard, Point captured_candidate, Point source_point,
                     Point cursor) {
  InputGuardShared& s = shared();
  {
    std::lock_guard lock(s.mutex);
    if (auto prepared = prepare_return_clip(s.state, cursor_api(), source_point); !prepared) {
      print_warning("screenshot cursor recovery preparation failed: " + prepared.error());
      return;
    }
  }
  // If the cursor cannot be placed, the boundary is applied again to replace the clip prepared for
  // the return, and no capture state has been touched yet.
  if (!place_cursor_marked(source_point, s, cursor_api())) {
    std::lock_guard lock(s.mutex);
    (void)apply_cursor_boundary(s.state, cursor_api());
    return;
  }
  const WindowHandle window = guard.window;
  std::optional<std::string> failure;
  if (auto registered = register_raw_mouse(window, kRideVInputSink); !registered) {
    failure = registered.error();
  } else {
    std::lock_guard lock(s.mutex);
    // The clip is set before the boundary is applied, and the new generation lets sessions begun
    // under the old number be recognised as outdated.
    s.state.capture_clip = guard.source;
    s.capture_owner.exchange(window);
    s.capture_generation.fetch_add(1);
    if (auto applied = apply_cursor_boundary(s.state, cursor_api()); !applied) {
      failure = applied.error();
      std::optional<std::string> clip_rollback;
      WindowHandle expected = window;
      // The owner is cleared only if it is still this window; if another has taken over in the
      // meantime, its ownership and the capture clip are left alone.
      if (s.capture_owner.compare_exchange_strong(expected, 0)) {
        s.state.capture_clip.reset();
        if (auto again = apply_cursor_boundary(s.state, cursor_api()); !again)
          clip_rollback = again.error();
      }
      if (auto removed = register_raw_mouse(0, kRideVRemove); !removed)
        print_warning("screenshot raw input cleanup failed: " + removed.error());
      if (clip_rollback) print_warning("screenshot clip rollback failed: " + *clip_rollback);
    }
  }
  if (!failure) {
    // The thread's own capture fields change only after registration and boundary have both
    // succeeded, so a failure has nothing to undo here.
    guard.captured_position = captured_candidate;
    guard.move_pending = false;
    guard.held_buttons = 0;
    // Read back instead of set to true, because the mutex has been released and the owner may have
    // changed since.
    guard.captured = s.capture_owner.load() == window;
    raise_suppress_mark(s, cursor_api());
    return;
  }
  // Both kinds of failure end here: the boundary is applied once more without the capture, and the
  // cursor returns to where it was before the attempt.
  print_warning("screenshot input recovery failed: " + *failure);
  {
    std::lock_guard lock(s.mutex);
    (void)apply_cursor_boundary(s.state, cursor_api());
  }
  (void)place_cursor(cursor, cursor_api());
}

}  // namespace

HookAction keyboard_hook(int code, std::uint32_t message, const KeyboardHookEvent& event) {
  // Each path returns kPass, so the shortcut itself still reaches the system and opens the
  // overlay.
  if (code < 0 || !is_screenshot_shortcut(message, event.vk_code, key_down))
    return HookAction::kPass;
  auto& installed = thread_guard();
  if (!installed) return HookAction::kPass;
  GuardThreadState& guard = *installed;
  if (guard.captured && shared().capture_owner.load() == guard.window) {
    // The session comes before the release, so the boundary is already paused when the capture is
    // let go. If the release fails, the session is ended again, which takes the pause back.
    if (!start_screenshot_session(ScreenshotMode::kCaptured)) return HookAction::kPass;
    if (release_capture(true))
      begin_screenshot_navigation(event.time);
    else
      end_screenshot_session();
    return HookAction::kPass;
  }
  if (!guard.captured) {
    auto cursor = cursor_api().get_cursor_pos();
    if (!cursor) {
      print_warning("screenshot cursor position failed: " + cursor.error().to_display());
      return HookAction::kPass;
    }
    // A cursor on the source is moved to the matching pixel of the target. Elsewhere map_point
    // gives nothing and control falls through to a session that moves no cursor.
    if (const auto mapped = guard.source_to_target.map_point(*cursor)) {
      if (!start_screenshot_session(ScreenshotMode::kMovedToTarget)) return HookAction::kPass;
      if (place_cursor(*mapped, cursor_api()))
        begin_screenshot_navigation(event.time);
      else
        end_screenshot_session();
      return HookAction::kPass;
    }
  }
  if (start_screenshot_session(ScreenshotMode::kNeither)) begin_screenshot_navigation(event.time);
  return HookAction::kPass;
}

bool start_screenshot_session(ScreenshotMode mode) {
  auto& guard = thread_guard();
  if (!guard) return false;
  const core::TimePoint now = environment().clock->now();
  // Another shortcut during a session restarts its clock and tracker but leaves timer, generation
  // and pause count alone, so a single end still balances the count.
  if (auto& running = guard->screenshot_session) {
    running->started = now;
    running->tracker = {};
    running->mode = merge_modes(running->mode, mode);
    return true;
  }
  InputGuardShared& s = shared();
  // Read before the timer and the pause are set up, so a capture that starts in between already
  // makes this session outdated.
  const std::uint64_t generation = s.capture_generation.load();
  // The timer drives the session's end, so it is set first; if it fails, nothing has been paused.
  if (auto set = input_api().set_timer(guard->window, kScreenshotTimerId, kScreenshotTimerMs);
      !set) {
    print_warning("screenshot recovery timer failed: " + set.error().to_display());
    return false;
  }
  {
    std::lock_guard lock(s.mutex);
    // The count stops at its maximum, because wrapping to zero would read as no pause at all.
    if (s.state.screenshot_pause_count != std::numeric_limits<std::uint64_t>::max())
      ++s.state.screenshot_pause_count;
    apply_or_warn(s.state, "screenshot boundary pause failed: ");
  }
  guard->screenshot_session = ScreenshotSession{now, {}, generation, mode};
  return true;
}

void begin_screenshot_navigation(std::uint32_t event_time) {
  auto& guard = thread_guard();
  InputGuardShared& s = shared();
  // A capture confines the cursor by itself, so navigation does not start while one is held.
  if (!guard || s.capture_owner.load() != 0) return;
  const auto cursor = cursor_api().get_cursor_pos();
  if (!cursor) return;
  const HeldButtons held = held_mouse_buttons(key_down);

  // Raised around the cursor move and lowered at the end; there is no return in between, so the
  // two stay paired.
  s.self_injection_depth.fetch_add(1);
  std::optional<Point> start;
  {
    std::lock_guard lock(s.mutex);
    GuardSharedState& state = s.state;
    // A navigation already running is kept, so a repeated shortcut does not start it afresh.
    if (state.screenshot_pause_count > 0 && !state.screenshot_navigation && state.navigation_map) {
      auto navigation =
          ScreenshotNavigation::create(navigation_entries(*state.navigation_map), *cursor, held);
      if (navigation) {
        start = navigation->navigation_start_point(*cursor);
        // Mouse events no later than the shortcut are then ignored by the transition checks.
        navigation->last_transition = event_time;
        // Stored before the boundary is applied, since that call works from the shared state.
        state.screenshot_navigation = std::move(navigation);
        if (auto applied = apply_cursor_boundary(state, cursor_api()); !applied) {
          abandon_navigation(s, "screenshot navigation clip failed: ", applied.error());
          start.reset();
        } else if (clipped_navigation(state)) {
          if (auto registered = register_raw_mouse(guard->window, kRideVInputSink); registered) {
            state.navigation_raw_input = true;
            state.navigation_raw_input_window = guard->window;
          } else {
            // Navigation goes on without raw input; navigate_mouse_event can still cross edges
            // from hook events.
            print_warning("screenshot edge direction input unavailable: " + registered.error());
          }
        } else {
          drop_screenshot_navigation(s);
          start.reset();
        }
      }
    }
  }
  // The start point was cleared on the failing paths above, so the cursor stays put when
  // navigation did not take hold.
  if (start) (void)place_cursor(*start, cursor_api());
  s.self_injection_depth.fetch_sub(1);
}

void handle_screenshot_timer() {
  auto& installed = thread_guard();
  if (!installed || !installed->screenshot_session) return;
  GuardThreadState& guard = *installed;
  ScreenshotSession& session = *guard.screenshot_session;
  InputGuardShared& s = shared();
  // A capture taken since the shortcut makes the session outdated; it is ended without moving the
  // cursor back into a capture.
  if (s.capture_owner.load() != 0 || s.capture_generation.load() != session.generation) {
    end_screenshot_session();
    return;
  }
  const OverlayState overlay = environment().overlay_state();
  // Refreshes the button state from the keys themselves, which corrects it if a press or release
  // did not pass through the hook.
  if (overlay != OverlayState::kUnknown) {
    const HeldButtons held = held_mouse_buttons(key_down);
    std::lock_guard lock(s.mutex);
    if (s.state.screenshot_navigation) s.state.screenshot_navigation->held_buttons = held;
  }
  const OverlayDecision decision =
      step_tracker(session.tracker, session.started, environment().clock->now(), overlay);
  if (decision == OverlayDecision::kUndecided) return;
  // With the overlay up or in doubt, a verdict that it never appeared gives the session up, while
  // any other verdict waits for the next tick.
  if (overlay != OverlayState::kGone) {
    if (decision == OverlayDecision::kNeverAppeared) end_screenshot_session();
    return;
  }

  const auto cursor = cursor_api().get_cursor_pos();
  if (!cursor) {
    print_warning("screenshot return position failed: " + cursor.error().to_display());
    end_screenshot_session();
    return;
  }
  const auto local = target_local(guard, *cursor);
  // target_to_source takes points relative to the target's corner, whereas source_to_target in
  // keyboard_hook takes the cursor as it is.
  const auto source_point = local ? guard.target_to_source.map_point(*local) : std::nullopt;
  const bool inside = source_point.has_value();
  const bool no_button = held_mouse_buttons(key_down) == 0;
  // When no overlay was ever seen, the cursor goes back only if the guard's own window lies under
  // it, so that another window the user has turned to is not disturbed.
  const bool over_own_window =
      decision == OverlayDecision::kNeverAppeared && inside &&
      input_api().get_root_ancestor(input_api().window_from_point(*cursor)) == guard.window;
  // Owner and generation are checked again, because the overlay and window queries above take time
  // in which a capture may have begun.
  if (s.capture_owner.load() == 0 && s.capture_generation.load() == session.generation && inside) {
    if (!no_button) return;  // still dragging; the timer comes again
    if (decision == OverlayDecision::kClosed || over_own_window) {
      finish_screenshot_session(*local, *source_point, *cursor);
      return;
    }
  }
  // Reached when the cursor is off the target, a capture has intervened, or no overlay appeared
  // and another window is under the cursor.
  end_screenshot_session();
}

void finish_screenshot_session(Point captured_candidate, Point source_point, Point cursor) {
  auto& installed = thread_guard();
  if (!installed || !installed->screenshot_session) return;
  GuardThreadState& guard = *installed;
  // A copy, because remove_screenshot_session destroys the original while mode and generation are
  // still needed.
  const ScreenshotSession session = *guard.screenshot_session;
  (void)remove_screenshot_session();
  InputGuardShared& s = shared();
  bool busy = false;
  if (session.mode != ScreenshotMode::kNeither) {
    std::lock_guard lock(s.mutex);
    GuardSharedState& state = s.state;
    // Checked and claimed under one lock, so two returns cannot run together and a capture begun
    // meanwhile is not overridden.
    if (!state.screenshot_return_busy && s.capture_owner.load() == 0 &&
        s.capture_generation.load() == session.generation) {
      state.screenshot_return_busy = true;
      state.screenshot_return_window = guard.window;
      busy = true;
    }
  }
  if (busy) {
    s.self_injection_depth.fetch_add(1);
    if (session.mode == ScreenshotMode::kMovedToTarget) {
      std::unique_lock lock(s.mutex);
      // With navigation the return maps the cursor back when the boundary resumes.
      if (!s.state.screenshot_navigation) {
        // The cursor is placed only under a prepared clip, but the boundary is applied in either
        // case so that the temporary clip does not remain.
        const bool prepared = prepare_return_clip(s.state, cursor_api(), source_point).has_value();
        lock.unlock();
        if (prepared) (void)place_cursor_marked(source_point, s, cursor_api());
        lock.lock();
        (void)apply_cursor_boundary(s.state, cursor_api());
      }
    } else {
      restore_capture(guard, captured_candidate, source_point, cursor);
    }
    s.self_injection_depth.fetch_sub(1);
  }
  // Does nothing if the claim was not made by this window, so it needs no check of busy.
  clear_screenshot_busy(guard.window);
  // Runs even when no return took place, since the pause count raised at the start is still owed.
  // The session is already removed, so end_screenshot_session would skip this step.
  resume_after_screenshot(true);
}

bool remove_screenshot_session() {
  auto& guard = thread_guard();
  if (!guard || !guard->screenshot_session) return false;
  // The result tells whether a session existed, and with it whether a pause has to be taken back.
  guard->screenshot_session.reset();
  (void)input_api().kill_timer(guard->window, kScreenshotTimerId);
  return true;
}

// Without a session this does nothing, so a second call cannot lower the pause count twice.
void end_screenshot_session() { resume_after_screenshot(remove_screenshot_session()); }

void resume_after_screenshot(bool ended) {
  if (!ended) return;
  InputGuardShared& s = shared();
  CursorApi& api = cursor_api();
  constexpr const char* kResumeFailed = "screenshot boundary resume failed: ";
  s.self_injection_depth.fetch_add(1);
  std::shared_ptr<const NavigationMap> map;
  {
    std::unique_lock lock(s.mutex);
    GuardSharedState& state = s.state;
    // The test keeps the unsigned count from wrapping below zero.
    if (state.screenshot_pause_count > 0) --state.screenshot_pause_count;
    std::optional<Point> return_point;
    // While another session still holds a pause, navigation stays and the cursor is not brought
    // back.
    if (state.screenshot_pause_count == 0) {
      drop_navigation_raw_input(s);
      const auto navigation = std::move(state.screenshot_navigation);
      // Moving out of an optional leaves it holding a moved-from value, so it has to be emptied
      // separately.
      state.screenshot_navigation.reset();
      // Two layers: the outer one tells whether the position was asked for, the inner one whether
      // the call succeeded.
      const auto cursor = navigation && s.capture_owner.load() == 0
                              ? std::optional(api.get_cursor_pos())
                              : std::nullopt;
      if (cursor && *cursor) {
        return_point = **cursor;
        for (const NavigationEntry& entry : navigation->entries())
          if (contains(entry.appearance, **cursor)) {
            // From where the monitor is shown to where it really is: x 640 in an appearance 0 to
            // 1280, for a monitor 1920 to 3840, gives 1920 + (640 * 1919 + 639) / 1279 = 2880. A
            // cursor on no appearance keeps its position.
            return_point = map_between_rects(**cursor, entry.appearance, entry.monitor);
            break;
          }
      }
      map = state.navigation_map;
    }
    if (return_point) {
      // The clip is prepared for the return point first, as the old one could hold the cursor
      // back; the final boundary follows once the cursor is there.
      if (auto prepared = prepare_return_clip(state, api, *return_point); prepared) {
        lock.unlock();
        (void)place_cursor_marked(*return_point, s, api);
        lock.lock();
      } else {
        print_warning("screenshot return preparation failed: " + prepared.error());
      }
    }
    apply_or_warn(state, kResumeFailed);
  }
  // The map was taken only if the last pause ended. A cursor still on the target then moves to the
  // nearest allowed point.
  if (map) {
    if (const auto cursor = api.get_cursor_pos(); cursor && map->point_on_target(*cursor))
      (void)place_cursor_injecting(map->nearest_allowed_point(*cursor), s, api);
  }
  s.self_injection_depth.fetch_sub(1);
}

void drop_screenshot_navigation(InputGuardShared& s) {
  // The caller holds s.mutex, here and in drop_navigation_raw_input.
  s.state.screenshot_navigation.reset();
  drop_navigation_raw_input(s);
}

void drop_navigation_raw_input(InputGuardShared& s) {
  // Remembered before the fields are cleared, so the registration is removed once, and
  // step_raw_edge ignores input still on its way.
  const bool registered = s.state.navigation_raw_input;
  s.state.navigation_raw_input = false;
  s.state.navigation_raw_input_window = 0;
  // A capture keeps the process's registration.
  if (!registered || s.capture_owner.load() != 0) return;
  if (auto removed = register_raw_mouse(0, kRideVRemove); !removed)
    print_warning("screenshot edge input cleanup failed: " + removed.error());
}

void clear_screenshot_busy(WindowHandle window) {
  InputGuardShared& s = shared();
  std::lock_guard lock(s.mutex);
  // The window has to match, so one guard cannot clear a return claimed by another.
  if (s.state.screenshot_return_busy && s.state.screenshot_return_window == window) {
    s.state.screenshot_return_busy = false;
    s.state.screenshot_return_window = 0;
  }
}

bool navigate_mouse_event(std::uint32_t message, const MouseHookEvent& event) {
  InputGuardShared& s = shared();
  Point destination;
  {
    std::lock_guard lock(s.mutex);
    ScreenshotNavigation* navigation = clipped_navigation(s.state);
    if (!navigation) return false;
    // Buttons cross no edge; they update the held set and pass on. With held 01, set 10 and clear
    // 01 the result is (01 | 10) & ~01 = 10.
    if (message != mouse_message::kMove) {
      if (const auto replay = captured_replay(message, event.mouse_data))
        navigation->held_buttons = static_cast<HeldButtons>(
            (navigation->held_buttons | replay->set_held) & ~replay->clear_held);
      return false;
    }
    // A move no later than the last transition still carries a position from before it and could
    // send the cursor back, so it is reported as dealt with.
    if (navigation->last_transition && !later_than(event.time, *navigation->last_transition))
      return true;
    const auto cursor = cursor_api().get_cursor_pos();
    if (!cursor) return false;
    destination = navigation->cross_edge(event.point, *cursor);
    // An unchanged point means no edge was crossed, and the event passes on.
    if (destination == event.point) return false;
    navigation->last_transition = event.time;
    // The boundary is applied again only when the crossing made another entry current; otherwise
    // the present clip already fits.
    if (navigation->current_entry().appearance != s.state.cursor_clip.guard_clip) {
      if (auto applied = apply_cursor_boundary(s.state, cursor_api()); !applied) {
        abandon_navigation(s, "screenshot screen transition failed: ", applied.error());
        return false;
      }
    }
  }
  // Placed after the clip has changed, because the old clip would keep the cursor on the screen it
  // is leaving.
  return place_cursor_injecting(destination, s, cursor_api());
}

void step_raw_edge(std::int32_t dx, std::int32_t dy) {
  auto& guard = thread_guard();
  if (!guard) return;
  InputGuardShared& s = shared();
  // The time of the message being handled, which can be compared with the event times the mouse
  // hook stores.
  const std::uint32_t message_time = input_api().get_message_time();
  Point destination;
  {
    std::lock_guard lock(s.mutex);
    GuardSharedState& state = s.state;
    // Ignores raw input unless navigation registered it for this window; a capture's own raw input
    // does not set this flag.
    if (!state.navigation_raw_input || state.navigation_raw_input_window != guard->window) return;
    const auto cursor = cursor_api().get_cursor_pos();
    if (!cursor) return;
    ScreenshotNavigation* navigation = clipped_navigation(state);
    // Shares last_transition with navigate_mouse_event, so one movement seen through both paths
    // does not cross two edges.
    if (!navigation ||
        (navigation->last_transition && !later_than(message_time, *navigation->last_transition)))
      return;
    destination = navigation->step_over_edge(dx, dy, *cursor);
    if (destination == *cursor) return;
    // Set before the boundary is tried; if that fails, the navigation and this time go together.
    navigation->last_transition = message_time;
    if (auto applied = apply_cursor_boundary(state, cursor_api()); !applied) {
      abandon_navigation(s, "screenshot edge transition failed: ", applied.error());
      return;
    }
  }
  (void)place_cursor(destination, cursor_api());
}

}  // namespace vorn::input
