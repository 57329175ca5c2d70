#pragma once

// The field parsers of the group editors and the checks that turn group drafts into stored
// groups and mapping requests. Every failure is the message the user sees.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/group_config.h"
#include "config/mapping_plan.h"
#include "config/virtual_mode.h"
#include "ui/ui_shared.h"

namespace vorn::ui {

// The parsers read the text without its surrounding Unicode white space.

// An unsigned 32-bit decimal number, one optional leading "+"; 0 is accepted.
std::expected<std::uint32_t, std::string> parse_whole_number(std::string_view text,
                                                             std::string_view label);
// Hertz, as millihertz rounded half away from zero, within 1 to 1000 Hz.
std::expected<std::uint32_t, std::string> parse_refresh_hz(std::string_view text);
// Inches whose millimetres lie within 10 to 10000.
std::expected<double, std::string> parse_diagonal_inches(std::string_view text);

// The screen of a stream-only group from its editor fields; the mode it gives is checked.
std::expected<config::StoredStreamScreenConfig, std::string> parse_stream_screen(
    std::string_view width_text, std::string_view height_text, std::string_view diagonal_text,
    std::string_view refresh_text, std::uint32_t aspect_index, std::uint32_t orientation_index);

// A draft that passed its checks: the group to store and what a mapping request would use.
struct ValidatedGroup {
  config::GroupConfig config;
  // Unset for a stream-only group whose mode cannot be worked out yet: it can be saved, not
  // started.
  std::optional<config::VirtualMode> mode;
  config::Rotation rotation = config::Rotation::Deg0;
};

// `output_number` is the draft's 1-based position in the table; messages name it.
std::expected<ValidatedGroup, std::string> validate_group_draft(const GroupDraft& draft,
                                                                std::uint32_t output_number);
config::GroupConfig group_config_from_validated(const ValidatedGroup& group);
std::expected<config::MappingGroupRequest, std::string> group_request_from_validated(
    const ValidatedGroup& group, std::uint32_t output_number);
// The requests of every group in order, checked as one plan.
std::expected<std::vector<config::MappingGroupRequest>, std::string> build_mapping_requests(
    std::span<const ValidatedGroup> groups);

}  // namespace vorn::ui
