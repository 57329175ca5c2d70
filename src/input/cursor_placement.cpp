/*
 * Moves the cursor through the given CursorApi and leaves atomic traces by which the hooks can
 * tell the guard's own moves from the user's. Both wrappers go through place_cursor and differ
 * only in the trace: a depth that lasts for the call, or a mark that stays behind it.
 */
#include "input/cursor_placement.h"

#include "input/warning.h"

namespace vorn::input {

// Keeps the largest mark any thread wrote.
void raise_suppress_mark(InputGuardShared& shared, CursorApi& api) {
  // One more than the tick, so that a placement at tick 0 still differs from 0, which means never.
  const std::uint64_t mark = api.get_tick_count64() + 1;
  std::uint64_t current = shared.suppress_mark.load();
  // A failed exchange reloads current, so the loop ends once another thread has stored an equal or
  // larger mark.
  while (current < mark && !shared.suppress_mark.compare_exchange_weak(current, mark)) {
  }
}

bool place_cursor(Point point, CursorApi& api) {
  if (auto placed = api.set_cursor_pos(point); !placed) {
    print_warning("cursor handoff failed: " + placed.error().to_display());
    return false;
  }
  return true;
}

bool place_cursor_injecting(Point point, InputGuardShared& shared, CursorApi& api) {
  shared.self_injection_depth.fetch_add(1);
  const bool placed = place_cursor(point, api);
  shared.self_injection_depth.fetch_sub(1);
  return placed;
}

bool place_cursor_marked(Point point, InputGuardShared& shared, CursorApi& api) {
  raise_suppress_mark(shared, api);
  const bool placed = place_cursor(point, api);
  raise_suppress_mark(shared, api);
  return placed;
}

}  // namespace vorn::input
