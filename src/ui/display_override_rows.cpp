/*
 * Builds the rows of the displays page from display metadata and typed text, and turns those rows
 * back into overrides for saving. Each row made here passes through refresh_display_row, which
 * derives its preview and problem text from the typed fields. Saving parses the typed text again
 * with the same parsers instead of relying on the stored problem text. Rows and displays are
 * matched by id, ignoring ASCII case.
 */
#include "ui/display_override_rows.h"

#include <algorithm>
#include <cmath>

#include "config/text_rules.h"
#include "core/ascii.h"
#include "ui/display_rows.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/geometry_view/editor_helpers.h"
#include "ui/number_text.h"
#include "ui/projection/editor_choices.h"
#include "ui/projection/group_validation.h"

namespace vorn::ui {
namespace {

constexpr double kMmPerInch = 25.4;

std::string millimetres_text(double width, double height) {
  return fixed_decimals(width, 0) + " \u00d7 " + fixed_decimals(height, 0) + " mm";
}

// Returns the first match, or null. The pointer leads into the vector, so it is valid only while
// the vector is unchanged.
const DisplayOverrideRowData* row_of(const std::vector<DisplayOverrideRowData>& rows,
                                     std::string_view id) {
  const auto found = std::ranges::find_if(rows, [&](const DisplayOverrideRowData& row) {
    return core::ascii_equal_ignoring_case(row.display_id, id);
  });
  return found == rows.end() ? nullptr : &*found;
}

}  // namespace

DisplayOverrideRowData make_display_row(const DisplayMetadata& display,
                                        const DisplayOverrideRowData* edit) {
  DisplayOverrideRowData row;
  // The EDID rate is preferred, and the prefix tells the user which of the two rates is shown.
  row.detected_refresh_text =
      display.edid_refresh_millihz
          ? "EDID \u00b7 " + format_millihz(*display.edid_refresh_millihz)
          : "Current \u00b7 " + format_millihz(display.current_refresh_millihz);
  // Needs both sides: 597 by 336 mm has a diagonal of about 685.1 mm, and divided by 25.4 that
  // shows as 27.0 inches. With either side missing the text is left as it was.
  if (display.edid_width_mm && display.edid_height_mm)
    row.edid_diagonal_text =
        fixed_decimals(std::hypot(*display.edid_width_mm, *display.edid_height_mm) / kMmPerInch, 1);
  row.display_id = display.id;
  row.display_name = display.name;
  row.native_resolution_text =
      std::to_string(display.native_width) + " \u00d7 " + std::to_string(display.native_height);
  // Edits win as a whole, even where a field is blank; otherwise text the user had just cleared
  // would come back from the saved override.
  if (edit) {
    row.diagonal_text = edit->diagonal_text;
    row.refresh_text = edit->refresh_text;
    row.aspect_index = edit->aspect_index;
  } else {
    if (display.override_diagonal_inches)
      row.diagonal_text = shortest_decimal(*display.override_diagonal_inches);
    if (display.override_refresh_millihz)
      row.refresh_text = format_millihz(*display.override_refresh_millihz);
    // Presets sit one place up in the drop-down, so preset 0 becomes index 1 and index 0 stays
    // free. A saved ratio that matches no preset is shown as the nearest one.
    if (display.override_aspect)
      row.aspect_index = static_cast<int>(nearest_aspect_preset(*display.override_aspect)) + 1;
  }
  // Has to come last, since it reads the typed fields filled in above.
  refresh_display_row(row, display);
  return row;
}

void refresh_display_row(DisplayOverrideRowData& row, const DisplayMetadata& display) {
  // Cleared first so that a corrected entry does not keep its old message.
  row.problem_text.clear();
  // Blank means no refresh override, which is not an error.
  if (!config::is_blank(row.refresh_text)) {
    if (auto refresh = parse_refresh_hz(row.refresh_text); !refresh)
      row.problem_text = refresh.error();
  }
  // The result has two levels: an error for unusable input, an empty optional for no size
  // override, and otherwise the diagonal and aspect ratio.
  const auto size = parse_display_size_override(display.native_width, display.native_height,
                                                row.diagonal_text, row.aspect_index);
  // This replaces a refresh problem found above and drops the preview, which would no longer match
  // the input.
  if (!size) {
    // A size problem is the one the row shows.
    row.problem_text = size.error();
    row.physical_size_text.clear();
    return;
  }
  // The typed size takes precedence over the EDID size. If no area can be worked out from it, the
  // preview is empty rather than falling back to EDID.
  if (*size) {
    const auto area = size_from_diagonal((*size)->diagonal_inches, (*size)->aspect_ratio,
                                         display.native_width, display.native_height);
    row.physical_size_text = area ? millimetres_text(area->width, area->height) : std::string();
  } else if (display.edid_width_mm && display.edid_height_mm) {
    row.physical_size_text = millimetres_text(*display.edid_width_mm, *display.edid_height_mm);
  } else {
    row.physical_size_text = "Size unavailable";
  }
}

std::vector<DisplayOverrideRowData> display_rows_for(
    const std::vector<DisplayMetadata>& displays, const std::vector<DisplayOverrideRowData>* kept) {
  std::vector<DisplayOverrideRowData> rows;
  rows.reserve(displays.size());
  for (const DisplayMetadata& display : displays)
    rows.push_back(make_display_row(display, kept ? row_of(*kept, display.id) : nullptr));
  return rows;
}

bool display_rows_savable(const std::vector<DisplayOverrideRowData>& rows, bool load_failed) {
  // The check for rows is needed because all_of is true for an empty list.
  return !load_failed && !rows.empty() &&
         std::ranges::all_of(
             rows, [](const DisplayOverrideRowData& row) { return row.problem_text.empty(); });
}

std::expected<config::DisplayOverrides, std::string> build_display_overrides(
    const config::DisplayOverrides& current, const std::vector<DisplayMetadata>& displays,
    const std::vector<DisplayOverrideRowData>& rows) {
  if (displays.empty()) return std::unexpected("No connected screens");
  // Changes go into a copy, so an error on a later display leaves `current` untouched and returns
  // no half-built set.
  config::DisplayOverrides overrides = current;
  for (const DisplayMetadata& display : displays) {
    // A connected display without a row fails the whole save; skipping it would silently keep its
    // old overrides.
    const DisplayOverrideRowData* row = row_of(rows, display.id);
    if (!row) return std::unexpected(display.name + ": screen is no longer available");
    std::optional<std::uint32_t> refresh;
    if (!config::is_blank(row->refresh_text)) {
      auto parsed = parse_refresh_hz(row->refresh_text);
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      refresh = *parsed;
    }
    // Also called for blank text, with an empty optional, so that an emptied field is passed on
    // too.
    if (auto set = overrides.set_refresh_override(display.id, refresh); !set)
      return std::unexpected(set.error().to_display());
    const auto size = parse_display_size_override(display.native_width, display.native_height,
                                                  row->diagonal_text, row->aspect_index);
    if (!size) return std::unexpected(display.name + ": " + size.error());
    // No typed size removes the stored entry, so clearing the field and saving undoes an earlier
    // override.
    if (!*size) {
      overrides.remove_display_override(display.id);
    } else if (auto set = overrides.set_display_override(display.id, (*size)->diagonal_inches,
                                                         (*size)->aspect_ratio);
               !set) {
      return std::unexpected(set.error().to_display());
    }
  }
  return overrides;
}

}  // namespace vorn::ui
