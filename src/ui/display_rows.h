#pragma once

// The display list as the UI layer uses it: the user's overrides applied, and the detail texts
// of the display choices. Display ids match their overrides ignoring ASCII case.

#include <optional>
#include <string>
#include <vector>

#include "config/display_overrides.h"
#include "config/geometry.h"
#include "ui/ui_shared.h"

namespace vorn::ui {

struct MillimetreArea {
  double width = 0;
  double height = 0;
};

// The size a diagonal gives in the shape of `aspect` (else the native pixels); none when that
// shape has no extent.
std::optional<MillimetreArea> size_from_diagonal(double diagonal_inches,
                                                 const std::optional<config::AspectRatio>& aspect,
                                                 std::uint32_t native_width,
                                                 std::uint32_t native_height);

// Sets every display's refresh and size overrides and its effective size from `overrides`.
void apply_display_overrides(std::vector<DisplayMetadata>& displays,
                             const config::DisplayOverrides& overrides);

// One text per display: its label, with " · Size unavailable" when a size is missing.
std::vector<std::string> display_choice_details(const std::vector<DisplayMetadata>& displays);

}  // namespace vorn::ui
