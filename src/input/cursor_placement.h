#pragma once

// The guard's own cursor placements (cursor_placement.cpp). They run outside
// InputGuardShared's mutex; a failed SetCursorPos is a warning and gives false.

#include "input/cursor_api.h"
#include "input/guard_shared.h"

namespace vorn::input {

// Queued mouse events up to the next tick count on count as stale.
void raise_suppress_mark(InputGuardShared& shared, CursorApi& api);

bool place_cursor(Point point, CursorApi& api = system_cursor_api());
// With the self-injection depth raised, so the hook leaves the resulting move alone.
bool place_cursor_injecting(Point point, InputGuardShared& shared = input_guard_shared(),
                            CursorApi& api = system_cursor_api());
// With the suppress mark raised before and after, so moves queued before it count as stale.
bool place_cursor_marked(Point point, InputGuardShared& shared = input_guard_shared(),
                         CursorApi& api = system_cursor_api());

}  // namespace vorn::input
