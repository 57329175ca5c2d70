/*
 * Checks a parsed configuration rule by rule and returns the first broken one as a ConfigError.
 * validate_app_config tests the version and the group count, then runs check_group on the groups
 * in order, and tests the selection last. check_group applies the rules that concern one group
 * alone before comparing it with the groups in front of it. Nothing is changed or stored, so the
 * order of the checks mostly decides which message the caller gets.
 */
#include "config/config_validation.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "config/sizing.h"
#include "config/text_rules.h"
#include "core/ascii.h"

namespace vorn::config {
namespace {

using Check = std::expected<void, ConfigError>;

constexpr std::size_t kMaxGroups = 16;
constexpr std::uint32_t kMaxGroupId = 15;
constexpr std::uint32_t kMaxPixels = 16384;
constexpr std::uint32_t kMinStreamMillihz = 1000;
constexpr std::uint32_t kMaxStreamMillihz = 1000000;
constexpr double kMillimetresPerInch = 25.4;

std::unexpected<ConfigError> fail(std::string message) {
  return std::unexpected(ConfigError{std::move(message)});
}

std::string group_prefix(const GroupConfig& group) {
  return "mapping group " + std::to_string(group.id);
}

bool pixels_in_range(std::uint32_t value) { return value >= 1 && value <= kMaxPixels; }

// Tests the size in millimetres: 27 inches is 685.8 mm and passes, 0.39 inches is 9.906 mm and
// fails. NaN, infinity and a product that overflows fail the isfinite test.
bool diagonal_inches_in_range(double inches) {
  const double mm = inches * kMillimetresPerInch;
  return std::isfinite(mm) && mm >= 10 && mm <= 10000;
}

Check check_stream_screen(const GroupConfig& group, const StoredStreamScreenConfig& screen) {
  if (!pixels_in_range(screen.width) || !pixels_in_range(screen.height))
    return fail(group_prefix(group) + " stream dimensions must be between 1 and 16384");
  // Refresh is in thousandths of a hertz, so the range is 1 Hz to 1000 Hz, and 59940 stands for
  // 59.94 Hz.
  if (screen.refresh_millihz < kMinStreamMillihz || screen.refresh_millihz > kMaxStreamMillihz)
    return fail(group_prefix(group) +
                " stream refresh must be between 1000 and 1000000 millihertz");
  if (screen.aspect_ratio.width == 0 || screen.aspect_ratio.height == 0)
    return fail(group_prefix(group) + " stream aspect ratio dimensions must be positive");
  if (screen.diagonal_inches && !diagonal_inches_in_range(*screen.diagonal_inches))
    return fail(group_prefix(group) + " stream diagonal must be between 10 and 10000 millimetres");
  return {};
}

Check check_route(const GroupConfig& group) {
  if (const auto* mirror = std::get_if<GroupRouteConfig::Mirror>(&group.route.value)) {
    if (mirror->target_id && is_blank(*mirror->target_id))
      return fail(group_prefix(group) + " has an empty target id");
    return {};
  }
  // Whatever is not a Mirror is taken as StreamOnly; std::get throws for another alternative, so a
  // new route kind needs its own branch above.
  return check_stream_screen(group,
                             std::get<GroupRouteConfig::StreamOnly>(group.route.value).screen);
}

Check check_reference_source(const GroupConfig& group) {
  if (!group.reference_source) return {};
  // Other kinds of source give a null pointer here and pass without a test.
  const auto* display = std::get_if<ReferenceSource::Display>(&group.reference_source->value);
  if (display != nullptr && is_blank(display->id))
    return fail(group_prefix(group) + " has an empty reference display id");
  return {};
}

Check check_sizing(const GroupConfig& group) {
  if (!group.sizing) return {};
  // The mode is computed only to see whether it can be, and is then dropped; its error text
  // becomes part of the message.
  if (auto mode = compute_virtual_mode(*group.sizing); !mode)
    return fail(group_prefix(group) + " has invalid sizing parameters: " + mode.error().message);
  return {};
}

Check check_manual_reference(const GroupConfig& group) {
  if (!group.manual_reference) return {};
  const ManualReference& manual = *group.manual_reference;
  if (!pixels_in_range(manual.width) || !pixels_in_range(manual.height) ||
      !diagonal_inches_in_range(manual.diagonal_inches))
    return fail("invalid manual reference measurements");
  return {};
}

// Null for a stream-only group and for a mirror without a target, so several groups may lack one.
// The pointer refers into `group` and must not outlive it.
const std::string* mirror_target(const GroupConfig& group) {
  const auto* mirror = std::get_if<GroupRouteConfig::Mirror>(&group.route.value);
  return mirror != nullptr && mirror->target_id ? &*mirror->target_id : nullptr;
}

// The group against the groups before it: shared ids and shared mirror targets.
Check check_against_earlier(const GroupConfig& group, std::span<const GroupConfig> earlier) {
  for (const GroupConfig& other : earlier)
    if (other.id == group.id)
      return fail("mapping group id " + std::to_string(group.id) + " is duplicated");
  const std::string* target = mirror_target(group);
  if (target == nullptr) return {};
  for (const GroupConfig& other : earlier) {
    const std::string* other_target = mirror_target(other);
    if (other_target != nullptr && core::ascii_equal_ignoring_case(*target, *other_target))
      return fail("mirror target " + *target + " belongs to more than one mapping group");
  }
  return {};
}

Check check_group(const GroupConfig& group, std::span<const GroupConfig> earlier) {
  if (group.id > kMaxGroupId)
    return fail("mapping group id " + std::to_string(group.id) + " must be between 0 and 15");
  // These checks take the group alone; their order decides which of several errors is reported.
  for (Check (*check)(const GroupConfig&) :
       {check_route, check_reference_source, check_sizing, check_manual_reference})
    if (auto ok = check(group); !ok) return ok;
  return check_against_earlier(group, earlier);
}

}  // namespace

std::expected<void, ConfigError> validate_app_config(const AppConfig& config) {
  if (config.version != 2)
    return fail("refusing unsupported config version " + std::to_string(config.version));
  if (config.groups.empty()) return fail("configuration must contain at least one mapping group");
  if (config.groups.size() > kMaxGroups)
    return fail("configuration may contain at most 16 mapping groups");
  const std::span<const GroupConfig> groups = config.groups;
  // first(i) holds the groups before i: none for i = 0, groups 0 and 1 for i = 2. Each pair is
  // thus compared once, and at most 16 groups mean at most 120 pairs.
  for (std::size_t i = 0; i < groups.size(); ++i)
    if (auto ok = check_group(groups[i], groups.first(i)); !ok) return ok;
  // Having no selection is valid; a set one is a group id, not an index into the list.
  if (config.selected_group_id) {
    const std::uint32_t selected = *config.selected_group_id;
    const bool exists = std::ranges::any_of(
        config.groups, [&](const GroupConfig& group) { return group.id == selected; });
    if (!exists)
      return fail("selected mapping group id " + std::to_string(selected) + " does not exist");
  }
  return {};
}

}  // namespace vorn::config
