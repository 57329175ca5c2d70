#include "input/guard_shared.h"

namespace vorn::input {

InputGuardShared& input_guard_shared() {
  static InputGuardShared* const shared = new InputGuardShared;
  return *shared;
}

void rebuild_navigation_map(GuardSharedState& state) {
  std::optional<std::vector<Rect>> monitors;
  if (state.monitors_known) monitors = state.monitor_rects;
  auto map = NavigationMap::build(state.registrations, monitors);
  state.navigation_map = map ? std::make_shared<const NavigationMap>(std::move(*map)) : nullptr;
}

}  // namespace vorn::input
