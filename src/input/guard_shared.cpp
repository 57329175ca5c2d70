/*
 * Creates the process-wide guard record and keeps the navigation parts of its state consistent
 * with each other.
 */
#include "input/guard_shared.h"

namespace vorn::input {

InputGuardShared& input_guard_shared() {
  static InputGuardShared* const shared = new InputGuardShared;
  return *shared;
}

void forget_screenshot_navigation(GuardSharedState& state) {
  state.screenshot_navigation.reset();
  state.navigation_raw_input = false;
  state.navigation_raw_input_window = 0;
}

void rebuild_navigation_map(GuardSharedState& state) {
  std::optional<std::vector<Rect>> monitors;
  // Unknown monitors are passed as none, which differs from a known but empty list.
  if (state.monitors_known) monitors = state.monitor_rects;
  auto map = NavigationMap::build(state.registrations, monitors);
  // Readers that still hold the old map keep it alive.
  state.navigation_map = map ? std::make_shared<const NavigationMap>(std::move(*map)) : nullptr;
}

}  // namespace vorn::input
