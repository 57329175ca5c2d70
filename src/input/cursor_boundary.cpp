/*
 * Decides which clip rectangle the cursor gets and remembers the clip it replaced, so that it can
 * be put back. refresh_guard_boundary updates the monitors and registrations, rebuilds the
 * navigation map and then has apply_cursor_boundary bring the system clip into line.
 * apply_cursor_boundary and prepare_return_clip both start from the clip in force and drop the
 * guard's record when a different one is found there. Neither locks anything itself;
 * refresh_guard_boundary makes its call with the shared mutex held.
 */
#include "input/cursor_boundary.h"

#include <algorithm>
#include <limits>

#include "display/display.h"
#include "input/warning.h"

namespace vorn::input {
namespace {

// A guard clip that is no longer in force was replaced by another program: forget it and the
// clip saved under it, so nothing of it is given back.
void give_up_foreign_change(CursorClipState& clip, const ClipReading& actual) {
  if (clip.guard_clip_active && actual.clip != clip.guard_clip) {
    clip.guard_clip_active = false;
    clip.saved_state = CursorClipState::kNothingSaved;
  }
}

std::expected<void, std::string> clip_or_fail(CursorApi& api, std::optional<Rect> clip,
                                              const char* label) {
  if (auto done = api.clip_cursor(clip); !done)
    return std::unexpected(std::string(label) + " failed: " + done.error().to_display());
  return {};
}

}  // namespace

// A clip equal to the whole virtual screen counts as unrestricted: with metrics -1920, 0, 3840 and
// 1080 that is -1920 to 1920 by 0 to 1080. A width or height below 1 is taken as 1, so the
// rectangle compared against is never empty.
ClipReading classify_clip(Rect clip, CursorApi& api) {
  const std::int64_t left = api.get_system_metrics(kSmXVirtualScreen);
  const std::int64_t top = api.get_system_metrics(kSmYVirtualScreen);
  const std::int64_t right = left + std::max(api.get_system_metrics(kSmCxVirtualScreen), 1);
  const std::int64_t bottom = top + std::max(api.get_system_metrics(kSmCyVirtualScreen), 1);
  return {clip,
          clip.left == left && clip.top == top && clip.right == right && clip.bottom == bottom};
}

std::expected<ClipReading, std::string> read_cursor_clip(CursorApi& api) {
  auto clip = api.get_clip_cursor();
  if (!clip) return std::unexpected("GetClipCursor failed: " + clip.error().to_display());
  return classify_clip(*clip, api);
}

std::expected<void, std::string> apply_cursor_boundary(GuardSharedState& state, CursorApi& api) {
  auto actual = read_cursor_clip(api);
  if (!actual) return std::unexpected(actual.error());
  CursorClipState& clip = state.cursor_clip;
  give_up_foreign_change(clip, *actual);

  const bool saved = clip.saved_state != CursorClipState::kNothingSaved;
  // Once a clip is saved, the one in force is the guard's own, so the question of whether the
  // cursor was free beforehand is answered from the saved flag.
  const bool base_unrestricted =
      saved ? (clip.saved_state & CursorClipState::kSavedUnrestricted) != 0 : actual->unrestricted;
  // First match wins. A capture clip applies even over another program's restriction; the other
  // two need an unrestricted base, and a screenshot pause holds back only the last.
  std::optional<Rect> desired;
  if (state.capture_clip)
    desired = state.capture_clip;
  else if (state.screenshot_navigation && base_unrestricted)
    desired = state.screenshot_navigation->current_entry().appearance;
  else if (state.screenshot_pause_count == 0 && state.navigation_map && base_unrestricted)
    desired = state.navigation_map->bounding_box();

  if (desired) {
    if (!saved || actual->clip != *desired)
      if (auto done = clip_or_fail(api, desired, "ClipCursor"); !done) return done;
    // Only the first guard clip saves what it replaced. Saving again on a later change would
    // record the guard's own rectangle as the prior clip.
    if (!saved) {
      clip.saved_prior_clip = actual->clip;
      clip.saved_state = actual->unrestricted ? CursorClipState::kSavedUnrestricted : 0;
    }
    clip.guard_clip_active = true;
    clip.guard_clip = *desired;
  } else if (saved) {
    // A cursor that was free is freed again rather than given its old rectangle, which would be
    // wrong if the virtual screen had changed size since.
    const bool unrestricted = (clip.saved_state & CursorClipState::kSavedUnrestricted) != 0;
    if (auto done =
            clip_or_fail(api, unrestricted ? std::nullopt : std::optional(clip.saved_prior_clip),
                         "ClipCursor restore");
        !done)
      return done;
    clip.saved_state = CursorClipState::kNothingSaved;
    clip.guard_clip_active = false;
  }
  return {};
}

// Widens the guard clip just enough to hold the return point. The saved clip stays as it was, so
// apply_cursor_boundary can still undo the widened one later.
std::expected<void, std::string> prepare_return_clip(GuardSharedState& state, CursorApi& api,
                                                     Point point) {
  auto actual = read_cursor_clip(api);
  if (!actual) return std::unexpected(actual.error());
  CursorClipState& clip = state.cursor_clip;
  give_up_foreign_change(clip, *actual);
  if (!clip.guard_clip_active) {
    if (actual->unrestricted) return {};
    return std::unexpected("cursor clip is controlled by another application");
  }
  // The right and bottom edges are exclusive, so the point needs an edge at point + 1, which would
  // overflow at the largest value. With a guard from 0 to 1920, x = 2500 moves the right edge to
  // 2501.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  if (point.x == kMax || point.y == kMax)
    return std::unexpected("screenshot return point is out of range");
  const Rect& guard = clip.guard_clip;
  const Rect grown{std::min(guard.left, point.x), std::min(guard.top, point.y),
                   std::max(guard.right, point.x + 1), std::max(guard.bottom, point.y + 1)};
  if (grown != actual->clip) {
    if (auto done = clip_or_fail(api, grown, "ClipCursor return preparation"); !done) return done;
    clip.guard_clip = grown;
  }
  return {};
}

void refresh_guard_boundary(const std::optional<GuardRegistration>& registration) {
  // Outside the mutex: the read may retry for a while and must not hold up the hooks.
  auto displays = display::read_displays(false);
  // A failed display read leaves this empty, which the overload below records as monitors not
  // known.
  std::vector<Rect> rects;
  if (displays) rects = display::desktop_rects(std::move(*displays));
  refresh_guard_boundary(input_guard_shared(), system_cursor_api(), std::move(rects), registration);
}

void refresh_guard_boundary(InputGuardShared& shared, CursorApi& api,
                            std::vector<Rect> monitor_rects,
                            const std::optional<GuardRegistration>& registration) {
  std::lock_guard lock(shared.mutex);
  GuardSharedState& state = shared.state;
  forget_screenshot_navigation(state);
  state.monitors_known = !monitor_rects.empty();
  state.monitor_rects = std::move(monitor_rects);
  rebuild_navigation_map(state);
  if (registration) {
    // A window has at most one registration after this: its earlier one is removed and the new one
    // goes to the end.
    std::erase_if(state.registrations, [&](const GuardRegistration& existing) {
      return existing.window == registration->window;
    });
    state.registrations.push_back(*registration);
    rebuild_navigation_map(state);
  }
  // A failure here is only reported; the new monitors, registrations and map stay in place.
  if (auto applied = apply_cursor_boundary(state, api); !applied)
    print_warning("cursor boundary refresh failed: " + applied.error());
}

}  // namespace vorn::input
