#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "quick-access/color_scheme.h"

namespace vorn::quick_access {

// Windows' per-user DWORD "AppsUseLightTheme" under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize: 0 asks apps for dark, any
// other value for light; nothing when it is absent. On Linux the simulated machine's knob
// "ui.apps_use_light_theme" stands in for it.
std::optional<std::uint32_t> read_apps_use_light_theme();

quick_access_qml::ColorScheme::Scheme scheme_from_apps_use_light_theme(
    std::optional<std::uint32_t> value);

// Writes the platform's scheme into `scheme` now and, where the platform announces changes
// (Windows: WM_SETTINGCHANGE with "ImmersiveColorSet"), again on every change while the result
// lives. `scheme` must outlive the result.
class PlatformSchemeWatch {
 public:
  virtual ~PlatformSchemeWatch() = default;
};
std::unique_ptr<PlatformSchemeWatch> watch_platform_scheme(quick_access_qml::ColorScheme& scheme);

}  // namespace vorn::quick_access
