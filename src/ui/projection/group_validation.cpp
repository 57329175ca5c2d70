/*
 * Parses the text of the group editors and turns drafts into groups to store and requests to start
 * a mapping. validate_group_draft computes the mode, parses the streaming screen if there is one
 * and fills a ValidatedGroup, which can then be stored or passed to build_mapping_requests. A
 * draft without a target, or a streaming one without a mode, still validates so that it can be
 * saved; it is refused when a request is built from it. Work stops at the first failure, and its
 * message is returned as the error.
 */
#include "ui/projection/group_validation.h"

#include <cmath>
#include <limits>

#include "config/sizing.h"
#include "config/text_rules.h"
#include "mapping/plan_validation.h"
#include "ui/number_text.h"
#include "ui/projection/editor_choices.h"
#include "ui/projection/group_drafts.h"

namespace vorn::ui {
namespace {

constexpr double kMmPerInch = 25.4;
// 240 Hz, used for a mirroring group whose computed sizing names no preferred refresh rate.
constexpr std::uint32_t kMirrorRefreshMillihz = 240000;

std::string numbered(std::uint32_t output_number) { return std::to_string(output_number); }

std::string output_failure(std::uint32_t n, std::string_view message) {
  return "Output " + numbered(n) + ": " + std::string(message);
}

std::string output_geometry_failure(std::uint32_t n, std::string_view message) {
  return "Output " + numbered(n) + " geometry: " + std::string(message);
}

config::ManualReference manual_reference_of(const config::DisplayGeometry& geometry) {
  // Filled by position: width, height, diagonal in inches, aspect ratio, rotation. The geometry
  // holds millimetres, hence the division.
  return {geometry.native_pixels.width, geometry.native_pixels.height,
          diagonal_millimetres(geometry.physical) / kMmPerInch, geometry.aspect_ratio,
          geometry.rotation};
}

config::RenderingOptions rendering_of(const GroupDraft& draft) {
  // Filled by position, so the order has to follow the fields of RenderingOptions. An unset
  // sampling flag is passed on unset and not replaced by the probe's answer.
  return {draft.high_performance_sampling, draft.full_frame_copy, draft.static_refresh};
}

std::expected<config::StoredStreamScreenConfig, std::string> stream_screen_of(
    const GroupDraft& draft) {
  return parse_stream_screen(draft.stream_width_text, draft.stream_height_text,
                             draft.stream_diagonal_text, draft.stream_refresh_text,
                             draft.stream_aspect_index, draft.stream_orientation_index);
}

}  // namespace

std::expected<std::uint32_t, std::string> parse_whole_number(std::string_view text,
                                                             std::string_view label) {
  const auto value = parse_unsigned_decimal(text);
  if (!value) return std::unexpected(std::string(label) + " must be a positive whole number");
  return *value;
}

std::expected<std::uint32_t, std::string> parse_refresh_hz(std::string_view text) {
  const auto hertz = parse_decimal(config::trim_white_space(text));
  if (!hertz || *hertz <= 0) return std::unexpected("Refresh rate must be a positive number");
  // The limits below apply to the rounded value: "59.94" becomes 59940, and "0.9996" becomes 1000
  // and is accepted, while "0.9994" becomes 999 and is refused.
  const double millihz = std::round(*hertz * 1000.0);
  // This comes before the cast, because converting a double outside the range of the integer type
  // is undefined. The negated form also refuses NaN, which compares false.
  if (!(millihz <= static_cast<double>(std::numeric_limits<std::uint32_t>::max())))
    return std::unexpected("Refresh rate is too large");
  const auto value = static_cast<std::uint32_t>(millihz);
  if (value < 1000 || value > 1000000)
    return std::unexpected("Refresh rate must be between 1 and 1000 Hz");
  return value;
}

std::expected<double, std::string> parse_diagonal_inches(std::string_view text) {
  const auto inches = parse_decimal(config::trim_white_space(text));
  if (!inches) return std::unexpected("Enter a valid diagonal in inches");
  // The limits are in millimetres although the result stays in inches. 0.4 inches is 10.16 mm and
  // passes, 0.3 is 7.62 mm and does not; zero and negative input fall under the same lower limit.
  const double mm = *inches * kMmPerInch;
  if (!std::isfinite(mm) || mm < 10.0 || mm > 10000.0)
    return std::unexpected("Diagonal must be between 0.4 and 393.7 inches");
  return *inches;
}

std::expected<config::StoredStreamScreenConfig, std::string> parse_stream_screen(
    std::string_view width_text, std::string_view height_text, std::string_view diagonal_text,
    std::string_view refresh_text, std::uint32_t aspect_index, std::uint32_t orientation_index) {
  config::StoredStreamScreenConfig screen;
  auto width = parse_whole_number(width_text, "Streaming screen width");
  if (!width) return std::unexpected(std::move(width.error()));
  auto height = parse_whole_number(height_text, "Streaming screen height");
  if (!height) return std::unexpected(std::move(height.error()));
  auto refresh = parse_refresh_hz(refresh_text);
  if (!refresh) return std::unexpected(std::move(refresh.error()));
  // The mode is worked out just to learn whether these numbers give one; the result is dropped and
  // the screen keeps the parsed values.
  if (auto mode = config::virtual_mode_from_millihz(*width, *height, *refresh); !mode)
    return std::unexpected(std::move(mode.error()));
  // The diagonal is optional: blank text leaves the field at its default, but text that is present
  // has to parse.
  if (!config::is_blank(diagonal_text)) {
    auto diagonal = parse_diagonal_inches(diagonal_text);
    if (!diagonal) return std::unexpected(std::move(diagonal.error()));
    screen.diagonal_inches = *diagonal;
  }
  // Guards the array access below. read_group_editor casts the window's int to unsigned, so an
  // index of -1 arrives as 4294967295 and is refused here.
  if (aspect_index >= kAspectPresets.size())
    return std::unexpected("Choose a supported aspect ratio");
  auto rotation = rotation_from_orientation_index(orientation_index);
  if (!rotation) return std::unexpected(std::move(rotation.error()));
  screen.width = *width;
  screen.height = *height;
  screen.refresh_millihz = *refresh;
  screen.aspect_ratio = kAspectPresets[aspect_index];
  screen.rotation = *rotation;
  return screen;
}

std::expected<ValidatedGroup, std::string> validate_group_draft(const GroupDraft& draft,
                                                                std::uint32_t output_number) {
  const std::uint32_t n = output_number;
  ValidatedGroup group;
  std::optional<config::CalculatedVirtualMode> computed;
  // Sizing is computed before the streaming fields are parsed, so a geometry failure is reported
  // ahead of a bad field.
  if (draft.sizing) {
    auto mode = config::compute_virtual_mode(*draft.sizing);
    if (!mode) return std::unexpected(output_geometry_failure(n, mode.error().message));
    computed = *mode;
  }
  std::optional<config::StoredStreamScreenConfig> screen;
  if (draft.stream_only) {
    auto parsed = stream_screen_of(draft);
    if (!parsed) return std::unexpected(output_failure(n, parsed.error()));
    screen = std::move(*parsed);
    group.rotation = screen->rotation;
  }
  if (computed) {
    // Width and height come from the computed sizing in both cases, but a streaming group takes
    // the refresh rate of its own screen. At 60 Hz that is 60000, whatever rate the sizing
    // prefers.
    const std::uint32_t refresh =
        screen ? screen->refresh_millihz
               : computed->preferred_refresh_millihz.value_or(kMirrorRefreshMillihz);
    auto mode = config::virtual_mode_from_millihz(computed->width, computed->height, refresh);
    if (!mode) return std::unexpected(output_failure(n, mode.error()));
    group.mode = *mode;
    // A streaming group already has its screen's rotation. computed is set only when sizing is, so
    // the dereference holds.
    if (!screen) group.rotation = draft.sizing->target.rotation;
  } else if (!screen) {
    // A mirroring group without sizing gets the size and rate that the window shows as placeholder
    // for an unplanned group. A streaming group without sizing matches neither branch and keeps
    // its mode unset.
    group.mode = config::VirtualMode{3840, 2160, 240, 1};
  }

  config::GroupConfig& stored = group.config;
  stored.id = draft.id;
  stored.rendering = rendering_of(draft);
  if (screen)
    stored.route.value = config::GroupRouteConfig::StreamOnly{*screen};
  else
    stored.route.value = config::GroupRouteConfig::Mirror{draft.saved_target_id};
  stored.sizing = draft.sizing;
  stored.reference_source = draft.reference_source;
  // Existing sizing is stored whole, so the manual reference and, below, the strategy are stored
  // separately only when there is none. This keeps the user's entries in a group that cannot be
  // computed yet.
  if (is_manual_reference(draft.reference_source) && !draft.sizing && draft.reference_geometry)
    stored.manual_reference = manual_reference_of(*draft.reference_geometry);
  if (!draft.sizing)
    stored.sizing_strategy = static_cast<config::SizingStrategy>(draft.sizing_strategy);
  return group;
}

config::GroupConfig group_config_from_validated(const ValidatedGroup& group) {
  return group.config;
}

std::expected<config::MappingGroupRequest, std::string> group_request_from_validated(
    const ValidatedGroup& group, std::uint32_t output_number) {
  config::MappingGroupRequest request;
  if (const auto* mirror =
          std::get_if<config::GroupRouteConfig::Mirror>(&group.config.route.value)) {
    // The target may be missing in a stored group but not in a request. It is checked before the
    // mode, so its message comes first.
    if (!mirror->target_id)
      return std::unexpected("Choose a target screen for Output " + numbered(output_number));
    request.route.value = config::MappingRoute::Mirror{*mirror->target_id};
  } else {
    request.route.value = config::MappingRoute::StreamOnly{};
  }
  // validate_group_draft gives each mirroring group a mode or fails, so for its results this
  // concerns streaming groups.
  if (!group.mode)
    return std::unexpected(
        "Configure streaming screen geometry and a reference display for Output " +
        numbered(output_number));
  request.id = group.config.id;
  request.mode = *group.mode;
  request.rotation = group.rotation;
  request.rendering = group.config.rendering;
  return request;
}

std::expected<std::vector<config::MappingGroupRequest>, std::string> build_mapping_requests(
    std::span<const ValidatedGroup> groups) {
  std::vector<config::MappingGroupRequest> requests;
  requests.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // Positions count from 1 in messages: a failure at i = 1 names Output 2.
    auto request = group_request_from_validated(groups[i], static_cast<std::uint32_t>(i + 1));
    if (!request) return std::unexpected(std::move(request.error()));
    requests.push_back(std::move(*request));
  }
  // Runs after the single groups have passed, because it judges the requests together. The list
  // returned is the one the validation hands back.
  auto valid = mapping::validate_group_requests(std::move(requests));
  if (!valid) return std::unexpected(valid.error().to_display());
  return std::move(*valid);
}

}  // namespace vorn::ui
