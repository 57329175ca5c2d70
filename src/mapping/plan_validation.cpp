/*
 * Checks a list of group requests without touching the machine, going through it once and stopping
 * at the first fault. Two sets carry the ids and the lowercased targets seen so far, which is how
 * a clash between two groups is found.
 */
#include "mapping/plan_validation.h"

#include <string>
#include <unordered_set>

#include "config/text_rules.h"
#include "core/ascii.h"

namespace vorn::mapping {
namespace {

using config::MappingGroupRequest;
using config::MappingRoute;

// Ids 0 to 15 give exactly 16 different values, so a full list uses every id.
constexpr std::size_t kMaxGroups = 16;
constexpr std::uint32_t kMaxConnectorIndex = 15;
constexpr MappingStage kPlanStage = MappingStage::Plan;

}  // namespace

std::expected<void, MappingError> validate_mapping_plan(
    std::span<const MappingGroupRequest> groups) {
  if (groups.empty())
    return std::unexpected(MappingError(kPlanStage, "at least one mapping group is required"));
  if (groups.size() > kMaxGroups)
    return std::unexpected(MappingError(kPlanStage, "at most 16 mapping groups are supported"));
  std::unordered_set<std::uint32_t> ids;
  std::unordered_set<std::string> targets;
  ids.reserve(groups.size());
  targets.reserve(groups.size());
  for (const MappingGroupRequest& group : groups) {
    // Ties an error to the current group; the two list-wide errors above carry no group id.
    auto fail = [&](MappingStage stage, std::string message) {
      return std::unexpected(MappingError(stage, group.id, std::move(message)));
    };
    if (group.id > kMaxConnectorIndex)
      return fail(kPlanStage, "group id must be a connector index between 0 and 15");
    // insert reports false in `second` when the id is already in the set.
    if (!ids.insert(group.id).second) return fail(kPlanStage, "mapping group id is duplicated");
    if (auto mode = config::validate_virtual_mode(group.mode); !mode)
      return fail(MappingStage::Mode, mode.error());
    const auto* mirror = std::get_if<MappingRoute::Mirror>(&group.route.value);
    // A group without a mirror route has no target to check.
    if (mirror == nullptr) continue;
    if (config::is_blank(mirror->target))
      return fail(kPlanStage, "mirror target id must not be empty");
    // Compared in lowercase, so "Panel-A" and "panel-a" count as one target; the request keeps its
    // own spelling.
    if (!targets.insert(core::ascii_lowercase(mirror->target)).second)
      return fail(kPlanStage, "a physical target may only belong to one mapping group");
  }
  return {};
}

std::expected<std::vector<MappingGroupRequest>, MappingError> validate_group_requests(
    std::vector<MappingGroupRequest> groups) {
  if (auto valid = validate_mapping_plan(groups); !valid) return std::unexpected(valid.error());
  return groups;
}

}  // namespace vorn::mapping
