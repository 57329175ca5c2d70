#pragma once

// The cursor clip the input guards keep and give back, and the boundary refresh on guard
// start and display changes (cursor_boundary.cpp).

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "input/cursor_api.h"
#include "input/guard_shared.h"

namespace vorn::input {

struct ClipReading {
  Rect clip;
  bool unrestricted = false;  // the clip is the whole virtual screen
};

// The functions taking a GuardSharedState run with InputGuardShared's mutex held.

ClipReading classify_clip(Rect clip, CursorApi& api);
std::expected<ClipReading, std::string> read_cursor_clip(CursorApi& api);

// Sets the strongest clip that applies: the capture clip, then the current navigation entry's
// appearance, then the allowed monitors' bounding box, else gives the prior clip back. A clip
// another program set meanwhile is given up, not fought. A failed ClipCursor changes nothing.
std::expected<void, std::string> apply_cursor_boundary(GuardSharedState& state, CursorApi& api);

// Grows the guard's clip so the cursor can be put back at `point` after a screenshot.
std::expected<void, std::string> prepare_return_clip(GuardSharedState& state, CursorApi& api,
                                                     Point point);

// Takes in a fresh display list (and a guard's registration, replacing that window's earlier
// one) and applies the boundary; problems are warnings. The first form reads the displays
// outside the mutex and works on the process's record.
void refresh_guard_boundary(const std::optional<GuardRegistration>& registration);
void refresh_guard_boundary(InputGuardShared& shared, CursorApi& api,
                            std::vector<Rect> monitor_rects,
                            const std::optional<GuardRegistration>& registration);

}  // namespace vorn::input
