/*
 * Works out the effective physical size and refresh override of each display from the user's
 * settings, and words the display choices. apply_display_overrides looks up the refresh and size
 * entries by id, starts again from the EDID size and lets a size entry replace it through
 * size_from_diagonal. Each pass rewrites these fields from the EDID values and the overrides
 * alone, so it can be repeated whenever the overrides change. display_choice_details reads the
 * resulting sizes and therefore belongs after that pass.
 */
#include "ui/display_rows.h"

#include <algorithm>
#include <cmath>

#include "core/ascii.h"

namespace vorn::ui {
namespace {

constexpr double kMmPerInch = 25.4;

template <class Entry>
const Entry* entry_of(const std::vector<Entry>& entries, std::string_view id) {
  const auto found = std::ranges::find_if(entries, [&](const Entry& entry) {
    return core::ascii_equal_ignoring_case(entry.display_id, id);
  });
  // The first match wins. The pointer leads into `entries` and holds only while that vector is
  // unchanged.
  return found == entries.end() ? nullptr : &*found;
}

}  // namespace

std::optional<MillimetreArea> size_from_diagonal(double diagonal_inches,
                                                 const std::optional<config::AspectRatio>& aspect,
                                                 std::uint32_t native_width,
                                                 std::uint32_t native_height) {
  const double w = aspect ? aspect->width : native_width;
  const double h = aspect ? aspect->height : native_height;
  const double d = std::hypot(w, h);
  // Written as a negation so that a NaN is refused too; a shape of 0 by 0 ends here, before the
  // division.
  if (!(d > 0)) return std::nullopt;
  const double mm = diagonal_inches * kMmPerInch;
  // Similar triangles: 27 inches are 685.8 mm, and 16:9 has a hypotenuse of about 18.36, which
  // gives about 597.7 by 336.2 mm.
  return MillimetreArea{w * mm / d, h * mm / d};
}

void apply_display_overrides(std::vector<DisplayMetadata>& displays,
                             const config::DisplayOverrides& overrides) {
  for (DisplayMetadata& display : displays) {
    const auto* refresh = entry_of(overrides.refresh_rates, display.id);
    display.override_refresh_millihz =
        refresh ? std::optional(refresh->refresh_millihz) : std::nullopt;
    // Back to the EDID size first, so that an override removed since the last pass leaves nothing
    // behind.
    display.width_mm = display.edid_width_mm;
    display.height_mm = display.edid_height_mm;
    const auto* size = entry_of(overrides.displays, display.id);
    if (!size) {
      display.override_diagonal_inches.reset();
      display.override_aspect.reset();
      continue;
    }
    display.override_diagonal_inches = size->diagonal_inches;
    display.override_aspect = size->aspect_ratio;
    if (const auto area = size_from_diagonal(size->diagonal_inches, size->aspect_ratio,
                                             display.native_width, display.native_height)) {
      display.width_mm = area->width;
      display.height_mm = area->height;
    }
  }
}

std::vector<std::string> display_choice_details(const std::vector<DisplayMetadata>& displays) {
  std::vector<std::string> details;
  details.reserve(displays.size());
  for (const DisplayMetadata& display : displays) {
    std::string detail = display.label;
    if (!display.width_mm || !display.height_mm) detail += " \u00b7 Size unavailable";
    details.push_back(std::move(detail));
  }
  return details;
}

}  // namespace vorn::ui
