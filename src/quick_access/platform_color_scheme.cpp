/*
 * Maps the setting to a scheme, keeping an absent value apart from both colours: 1 gives Light.
 */
#include "quick_access/platform_color_scheme.h"

namespace vorn::quick_access {

quick_access_qml::ColorScheme::Scheme scheme_from_apps_use_light_theme(
    std::optional<std::uint32_t> value) {
  using Scheme = quick_access_qml::ColorScheme::Scheme;
  if (!value) return Scheme::NotReported;
  return *value == 0 ? Scheme::Dark : Scheme::Light;
}

}  // namespace vorn::quick_access
