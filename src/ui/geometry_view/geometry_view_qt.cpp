/*
 * Reads the editor fields from the window, builds a sizing request from a target and a reference,
 * computes the virtual mode and writes titles, hints, errors and planned texts back.
 * recalculate_geometry first runs refresh_manual_reference_editor as a preview and goes on only
 * when that left geometry_ready set; a stream-only target then ends in refresh_stream_summary, a
 * display target in show_planned_geometry. The state lives in the window and its window_side, not
 * here. reference_geometry_from_editor goes by the flag that refresh_reference_status stores, so
 * after a changed reference choice the flag has to be current before a request is built. Row edits
 * take a path of their own through edit_display_row.
 */
#include <algorithm>
#include <cmath>

#include "config/text_rules.h"
#include "config/virtual_mode.h"
#include "core/ascii.h"
#include "quick_access/quick_access_window.h"
#include "ui/display_override_rows.h"
#include "ui/display_projection.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/geometry_view/editor_helpers.h"
#include "ui/geometry_view/geometry_view.h"
#include "ui/number_text.h"
#include "ui/projection/editor_choices.h"
#include "ui/projection/group_drafts.h"
#include "ui/projection/group_validation.h"
#include "ui/window_side.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessPage;

constexpr double kMmPerInch = 25.4;
// The preferred rate, 240 Hz, of a request whose target is a connected display; a stream-only
// request takes the typed rate instead.
constexpr std::uint32_t kMirrorRefreshMillihz = 240000;

// A window index as a choice index; a negative one is past every choice.
std::uint32_t choice_index(int index) {
  // UINT32_MAX fails checks such as `strategy > 2`, so those need no separate test for a negative
  // index.
  return index < 0 ? UINT32_MAX : static_cast<std::uint32_t>(index);
}

const char* needs_attention() { return "Geometry calculation needs attention"; }

// Without a suggestion both texts are written empty, or the offer made for earlier input would
// stay in the window.
void write_suggestion(const std::optional<Suggestion>& suggestion,
                      void (QuickAccessWindow::*set_suggestion)(const std::string&),
                      void (QuickAccessWindow::*set_completion)(const std::string&),
                      QuickAccessWindow& window) {
  (window.*set_suggestion)(suggestion ? suggestion->suggestion : std::string());
  (window.*set_completion)(suggestion ? suggestion->completion : std::string());
}

// Used for a blank field, where there is no typed beginning to complete, so the completion is the
// whole derived text.
std::optional<Suggestion> derived_suggestion(const std::optional<std::string>& derived) {
  if (!derived) return std::nullopt;
  return Suggestion{*derived, *derived};
}

// Whole hertz are shown without decimals: 60000 gives "60 Hz", 59940 gives "59.94 Hz".
std::string planned_refresh_text(const std::optional<std::uint32_t>& millihz) {
  if (!millihz) return "Driver refresh";
  if (*millihz % 1000 == 0) return std::to_string(*millihz / 1000) + " Hz";
  return fixed_decimals(*millihz / 1000.0, 2) + " Hz";
}

// Takes the raw window index, so a negative one ends in the default text.
std::string orientation_label(int index) {
  switch (index) {
    case 0: return "Landscape";
    case 1: return "Landscape flipped";
    case 2: return "Portrait clockwise";
    case 3: return "Portrait counter-clockwise";
    default: return "Unknown direction";
  }
}

// The refresh text is a parameter so that refresh_reference_status can judge the geometry with a
// fixed rate, whatever is typed in the refresh field.
std::expected<config::StoredStreamScreenConfig, std::string> editor_stream_screen(
    QuickAccessWindow& window, const std::string& refresh_text) {
  return parse_stream_screen(window.get_stream_width_text(), window.get_stream_height_text(),
                             window.get_stream_diagonal_text(), refresh_text,
                             choice_index(window.get_stream_aspect_index()),
                             choice_index(window.get_stream_orientation_index()));
}

// Callers have the message in geometry_error_text before they come here, so on the manual
// reference page it is not raised a second time as a notice.
void notice_attention(QuickAccessWindow& window, const std::string& message) {
  if (window.get_active_page() == QuickAccessPage::ManualReference) return;
  window.set_notice_text(message);
  window.set_status_detail(needs_attention());
}

}  // namespace

std::optional<std::string> target_choice_id_at(QuickAccessWindow& window, int index) {
  if (index < 0) return std::nullopt;
  const quick_access::StringList ids = window.get_target_choice_ids();
  if (static_cast<std::size_t>(index) >= ids.size()) return std::nullopt;
  return ids[static_cast<std::size_t>(index)];
}

void show_planned_geometry(QuickAccessWindow& window, const config::CalculatedVirtualMode& mode,
                           bool planned) {
  const std::string resolution =
      std::to_string(mode.width) + " \u00d7 " + std::to_string(mode.height);
  window.set_geometry_title(resolution);
  window.set_geometry_hint("Scale " + fixed_decimals(mode.scale_x, 2) + "\u00d7 \u00d7 " +
                           fixed_decimals(mode.scale_y, 2) + "\u00d7");
  // After a failed configuration load the numbers are still shown, but geometry_ready stays false
  // with an empty error text, and recalculate_geometry then returns without planning or a notice.
  window.set_geometry_ready(!window.get_config_load_failed());
  window.set_geometry_error_text("");
  // A preview stops here and leaves the planned mode of the last full calculation in place.
  if (!planned) return;
  window_side(window).geometry_planned = true;
  window.set_planned_resolution_text(resolution);
  window.set_planned_mode_text("Planned \u00b7 " +
                               planned_refresh_text(mode.preferred_refresh_millihz));
  window.set_status_detail("Ready to start");
}

void refresh_manual_reference_editor(QuickAccessWindow& window,
                                     const std::vector<DisplayMetadata>& displays) {
  write_suggestion(preset_suggestion(window.get_manual_width_text(), kWidthPresets),
                   &QuickAccessWindow::set_manual_width_suggestion,
                   &QuickAccessWindow::set_manual_width_completion, window);
  write_suggestion(preset_suggestion(window.get_manual_height_text(), kHeightPresets),
                   &QuickAccessWindow::set_manual_height_suggestion,
                   &QuickAccessWindow::set_manual_height_completion, window);
  // Error and readiness are reset before the request is built, so an early return below cannot
  // leave the window ready on the strength of earlier values. A computed mode sets readiness again
  // through show_planned_geometry.
  window.set_geometry_error_text("");
  window.set_geometry_ready(false);
  // Storing the message matters beyond display: recalculate_geometry reads geometry_error_text
  // back to tell wrong input from input that is merely incomplete.
  const auto check_the_values = [&](const std::string& message) {
    window.set_geometry_title("Check the values");
    window.set_geometry_hint("");
    window.set_geometry_error_text(message);
  };
  const auto request = build_editor_sizing_request(window, displays);
  if (!request) return check_the_values(request.error());
  // No request and no error means that a manual field is still blank. The error text stays empty,
  // so the user is asked for measurements and not warned.
  if (!*request) {
    window.set_geometry_title("Enter display measurements");
    window.set_geometry_hint("Enter pixels, diagonal inches, and aspect ratio");
    return;
  }
  const auto mode = config::compute_virtual_mode(**request);
  if (!mode) return check_the_values(mode.error().message);
  show_planned_geometry(window, *mode, false);
}

void recalculate_geometry(QuickAccessWindow& window, const std::vector<DisplayMetadata>& displays) {
  refresh_manual_reference_editor(window, displays);
  // The preview returns nothing, so its outcome is read from the window. Not ready with an error
  // text raises a notice; not ready without one ends quietly.
  if (!window.get_geometry_ready()) {
    const std::string error = window.get_geometry_error_text();
    if (!error.empty()) notice_attention(window, error);
    return;
  }
  // The stream-only summary reports a problem in stream_error_text itself, so its result is not
  // needed here.
  if (window.get_stream_only_selected()) {
    (void)refresh_stream_summary(window, displays);
    return;
  }
  // The preview does not hand over its request, so it is built and computed again, this time to be
  // shown as planned.
  const auto request = build_editor_sizing_request(window, displays);
  if (!request) {
    window.set_geometry_error_text(request.error());
    notice_attention(window, request.error());
    return;
  }
  if (!*request) return;
  const auto mode = config::compute_virtual_mode(**request);
  if (!mode) {
    window.set_geometry_error_text(mode.error().message);
    notice_attention(window, mode.error().message);
    return;
  }
  show_planned_geometry(window, *mode, true);
}

void refresh_stream_screen_editor(QuickAccessWindow& window) {
  const std::uint32_t aspect_index = choice_index(window.get_stream_aspect_index());
  // An unknown aspect choice falls back to the preset at index 1, which shapes only the
  // suggestions; editor_stream_screen passes the choice on without this fallback.
  const config::AspectRatio aspect =
      aspect_index < kAspectPresets.size() ? kAspectPresets[aspect_index] : kAspectPresets[1];
  const std::string width = window.get_stream_width_text();
  const std::string height = window.get_stream_height_text();
  // A blank field is offered the value derived from the other one, a started field the rest of a
  // preset. At 16 by 9 a blank width beside the height "1080" is offered "1920".
  write_suggestion(config::is_blank(width)
                       ? derived_suggestion(derive_dimension(height, aspect.width, aspect.height))
                       : preset_suggestion(width, kWidthPresets),
                   &QuickAccessWindow::set_stream_width_suggestion,
                   &QuickAccessWindow::set_stream_width_completion, window);
  // The ratio goes in the other way round: the width "2560" at 16 by 9 gives (9 × 2560 + 8) / 16 =
  // 1440.
  write_suggestion(config::is_blank(height)
                       ? derived_suggestion(derive_dimension(width, aspect.height, aspect.width))
                       : preset_suggestion(height, kHeightPresets),
                   &QuickAccessWindow::set_stream_height_suggestion,
                   &QuickAccessWindow::set_stream_height_completion, window);
  window_side(window).stream_aspect_label = aspect_label(width, height).value_or("");
}

void refresh_reference_status(QuickAccessWindow& window,
                              const std::vector<DisplayMetadata>& displays) {
  const bool manual = is_manual_reference(selected_reference_source(window));
  window.set_manual_reference_selected(manual);
  bool measurable = false;
  if (!window.get_stream_only_selected()) {
    measurable = target_geometry_from_selection(window, displays).has_value();
  } else {
    // Only the geometry counts here.
    const auto screen = editor_stream_screen(window, "60");
    // A stream screen can parse without a diagonal, and then its pixels are known but not its
    // physical size.
    measurable = screen.has_value() && screen->diagonal_inches.has_value();
  }
  // A manual reference counts as measurable without a look at its fields; blank or wrong values
  // show up when the request is built.
  bool reference_measurable = manual;
  if (!manual) {
    if (const auto position = find_reference_display(window, displays))
      reference_measurable = display_geometry(displays[*position]).has_value();
  }
  window.set_reference_has_physical_size(measurable && reference_measurable);
}

// There are three outcomes: an error for input that cannot be used, none while a manual reference
// field is blank, and otherwise a request. The target is resolved first, so its problem is
// reported even when the reference is incomplete too.
std::expected<std::optional<config::SizingRequest>, std::string> build_editor_sizing_request(
    QuickAccessWindow& window, const std::vector<DisplayMetadata>& displays) {
  config::SizingRequest request;
  if (window.get_stream_only_selected()) {
    auto screen = editor_stream_screen(window, window.get_stream_refresh_text());
    if (!screen) return std::unexpected(std::move(screen.error()));
    if (!screen->diagonal_inches) return std::unexpected("Enter a valid diagonal in inches");
    request.target.native_pixels = {screen->width, screen->height};
    // Typed inches become the millimetres the request works in: 27 inches give 685.8 mm.
    request.target.physical.value =
        config::PhysicalMeasurement::DiagonalMm{*screen->diagonal_inches * kMmPerInch};
    request.target.aspect_ratio = screen->aspect_ratio;
    request.target.rotation = screen->rotation;
    request.preferred_refresh_millihz = screen->refresh_millihz;
  } else {
    auto target = target_geometry_from_selection(window, displays);
    if (!target) return std::unexpected(std::move(target.error()));
    request.target = std::move(*target);
    request.preferred_refresh_millihz = kMirrorRefreshMillihz;
  }
  auto reference = reference_geometry_from_editor(window, displays);
  if (!reference) return std::unexpected(std::move(reference.error()));
  if (!*reference) return std::nullopt;
  const std::uint32_t strategy = choice_index(window.get_sizing_choice_index());
  // The index is cast straight to the enum below, so this bound keeps other values out, and the
  // order of the choices in the window has to match the values of config::SizingStrategy.
  if (strategy > 2) return std::unexpected("Choose a supported sizing strategy");
  request.reference = std::move(**reference);
  request.alignment = 2;
  request.strategy = static_cast<config::SizingStrategy>(strategy);
  return request;
}

std::expected<config::DisplayGeometry, std::string> target_geometry_from_selection(
    QuickAccessWindow& window, const std::vector<DisplayMetadata>& displays) {
  const auto id = target_choice_id_at(window, window.get_target_choice_index());
  const auto display = id && *id != kStreamOnlyChoiceId
                           ? std::ranges::find(displays, *id, &DisplayMetadata::id)
                           : displays.end();
  // No selection, the stream-only row and an id that is not in `displays` all arrive here as end()
  // and share this message.
  if (display == displays.end()) return std::unexpected("Target display is not selected");
  auto geometry = display_geometry(*display);
  if (!geometry) return std::unexpected(physical_size_unavailable("Target"));
  return *geometry;
}

std::optional<std::size_t> find_reference_display(QuickAccessWindow& window,
                                                  const std::vector<DisplayMetadata>& displays) {
  const auto source = selected_reference_source(window);
  const std::string* id = reference_display_id(source);
  if (!id) return std::nullopt;
  // A display cannot be measured against itself. With stream-only selected no display is the
  // target, so the test is skipped; a missing target id compares unequal and excludes nothing.
  if (!window.get_stream_only_selected() &&
      target_choice_id_at(window, window.get_target_choice_index()) == *id)
    return std::nullopt;
  const auto display = std::ranges::find(displays, *id, &DisplayMetadata::id);
  if (display == displays.end()) return std::nullopt;
  // The position is good only for the vector that was passed in, so callers index that same
  // `displays` with it.
  return static_cast<std::size_t>(display - displays.begin());
}

std::expected<std::optional<config::DisplayGeometry>, std::string> reference_geometry_from_editor(
    QuickAccessWindow& window, const std::vector<DisplayMetadata>& displays) {
  if (!window.get_manual_reference_selected()) {
    const auto position = find_reference_display(window, displays);
    if (!position) return std::unexpected("Reference display is not selected");
    auto geometry = display_geometry(displays[*position]);
    if (!geometry) return std::unexpected(physical_size_unavailable("Reference"));
    return geometry;
  }
  const std::string width_text = window.get_manual_width_text();
  const std::string height_text = window.get_manual_height_text();
  const std::string diagonal_text = window.get_manual_diagonal_text();
  // One blank field is enough to count as incomplete. This comes before the parsing, which would
  // otherwise report a field not yet filled in as a wrong number.
  if (config::is_blank(width_text) || config::is_blank(height_text) ||
      config::is_blank(diagonal_text))
    return std::nullopt;
  auto width = parse_whole_number(width_text, "Reference width");
  if (!width) return std::unexpected(std::move(width.error()));
  auto height = parse_whole_number(height_text, "Reference height");
  if (!height) return std::unexpected(std::move(height.error()));
  const auto inches = parse_decimal(config::trim_white_space(diagonal_text));
  if (!inches) return std::unexpected("Reference diagonal must be a number in inches");
  const double mm = *inches * kMmPerInch;
  // The limits apply to millimetres: 0.4 inches is 10.16 mm and passes, 0.39 is 9.906 mm and does
  // not, and 393.7 is 9999.98 mm. The finite test is needed because a NaN would get past both
  // comparisons.
  if (!std::isfinite(mm) || mm < 10.0 || mm > 10000.0)
    return std::unexpected("Reference diagonal must be between 0.4 and 393.7 inches");
  const std::uint32_t aspect = choice_index(window.get_manual_aspect_index());
  // Has to precede the indexing of kAspectPresets below, since a negative choice arrives as
  // UINT32_MAX.
  if (aspect >= kAspectPresets.size()) return std::unexpected("Choose a supported aspect ratio");
  auto rotation =
      rotation_from_orientation_index(choice_index(window.get_manual_orientation_index()));
  if (!rotation) return std::unexpected(std::move(rotation.error()));
  config::DisplayGeometry geometry;
  geometry.native_pixels = {*width, *height};
  geometry.physical.value = config::PhysicalMeasurement::DiagonalMm{mm};
  geometry.aspect_ratio = kAspectPresets[aspect];
  geometry.rotation = *rotation;
  return geometry;
}

bool refresh_stream_summary(QuickAccessWindow& window,
                            const std::vector<DisplayMetadata>& displays) {
  // A failure writes only the message; the summary and planned texts keep what the last success
  // put there.
  const auto problem = [&](const std::string& message) {
    window.set_stream_error_text(message);
    return false;
  };
  const auto request = build_editor_sizing_request(window, displays);
  if (!request) return problem(request.error());
  if (!*request) return problem("Enter the reference display measurements");
  const auto computed = config::compute_virtual_mode(**request);
  if (!computed) return problem(computed.error().message);
  const std::string refresh_text = window.get_stream_refresh_text();
  const auto refresh = parse_refresh_hz(refresh_text);
  if (!refresh) return problem(refresh.error());
  // The size comes from the computed mode but the rate from the typed text, because the computed
  // mode carries its rate only as an optional preference.
  const auto mode = config::virtual_mode_from_millihz(computed->width, computed->height, *refresh);
  if (!mode) return problem(mode.error());

  // No step below returns false, so the old problem is cleared only once the new mode is certain.
  window.set_stream_error_text("");
  // The sizes become text because aspect_label takes texts, and they come from the final mode, so
  // the label describes what is planned and not what was typed.
  const std::string width = std::to_string(mode->width);
  const std::string height = std::to_string(mode->height);
  const std::string resolution = width + " \u00d7 " + height;
  const std::string orientation = orientation_label(window.get_stream_orientation_index());
  window.set_stream_summary_title(resolution);
  window.set_stream_summary_detail(refresh_text + " Hz \u00b7 " +
                                   aspect_label(width, height).value_or("") + " \u00b7 " +
                                   orientation);
  // Marks the plan as show_planned_geometry does for a display target, but leaves the status
  // detail alone.
  window_side(window).geometry_planned = true;
  window.set_planned_resolution_text(resolution);
  window.set_planned_mode_text("Stream only \u00b7 " + orientation + " \u00b7 " + refresh_text +
                               " Hz");
  return true;
}

namespace {

// Edits that display row's typed fields and recomputes it in place; a row whose display is not
// in `displays` is left alone.
template <class Edit>
void edit_display_row(QuickAccessWindow& window, const std::vector<DisplayMetadata>& displays,
                      int row, const Edit& edit) {
  if (row < 0) return;
  const quick_access::DisplayOverrideRows rows = window.get_display_override_rows();
  if (static_cast<std::size_t>(row) >= rows.size()) return;
  // The edit works on a copy that reaches the window only through set_display_override_row, so the
  // return for an unknown display leaves the row unchanged.
  DisplayOverrideRowData data = rows[static_cast<std::size_t>(row)];
  // Ids match here without regard to ASCII case, while the target and reference lookups above
  // compare them exactly.
  const auto display = std::ranges::find_if(displays, [&](const DisplayMetadata& candidate) {
    return core::ascii_equal_ignoring_case(candidate.id, data.display_id);
  });
  if (display == displays.end()) return;
  // The order counts: the edit stores the typed fields, refresh_display_row recomputes the rest
  // from them, and the save state is updated last, once the window holds the new row.
  edit(data);
  refresh_display_row(data, *display);
  window.set_display_override_row(static_cast<std::size_t>(row), data);
  update_display_save_state(window);
}

}  // namespace

void update_display_override_row(QuickAccessWindow& window,
                                 const std::vector<DisplayMetadata>& displays, int row,
                                 const std::string& diagonal_text, int aspect_index) {
  // Both fields describe the size override and are stored together as typed; the row's refresh
  // text is kept.
  edit_display_row(window, displays, row, [&](DisplayOverrideRowData& data) {
    data.diagonal_text = diagonal_text;
    data.aspect_index = aspect_index;
  });
}

void update_display_refresh_row(QuickAccessWindow& window,
                                const std::vector<DisplayMetadata>& displays, int row,
                                const std::string& refresh_text) {
  // Changes the refresh text alone, so the row keeps its diagonal and aspect choice.
  edit_display_row(window, displays, row,
                   [&](DisplayOverrideRowData& data) { data.refresh_text = refresh_text; });
}

}  // namespace vorn::ui
