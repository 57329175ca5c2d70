#include "quick_access/platform_color_scheme.h"
#include "sim/live_state.h"

namespace vorn::quick_access {

std::optional<std::uint32_t> read_apps_use_light_theme() {
  // A machine that cannot be read reports no scheme, as a missing registry value does.
  const auto machine = sim::read_machine();
  if (!machine) return std::nullopt;
  const auto value = sim::knob(*machine, "ui.apps_use_light_theme");
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// No platform announces scheme changes on Linux: the scheme is read once.
std::unique_ptr<PlatformSchemeWatch> watch_platform_scheme(quick_access_qml::ColorScheme& scheme) {
  scheme.set_scheme(scheme_from_apps_use_light_theme(read_apps_use_light_theme()));
  return std::make_unique<PlatformSchemeWatch>();
}

}  // namespace vorn::quick_access
