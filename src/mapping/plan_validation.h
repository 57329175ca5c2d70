#pragma once

#include <expected>
#include <span>
#include <vector>

#include "config/mapping_plan.h"
#include "mapping/mapping_error.h"

namespace vorn::mapping {

// Checks a group list as a whole before any virtual monitor exists: 1 to 16 groups, ids 0 to 15
// and unique, valid modes, named mirror targets not shared (ASCII letter case ignored). The
// error is the first failure in list order; nothing is logged.
std::expected<void, MappingError> validate_mapping_plan(
    std::span<const config::MappingGroupRequest> groups);

// The same check on a list it takes over: the unchanged list when valid.
std::expected<std::vector<config::MappingGroupRequest>, MappingError> validate_group_requests(
    std::vector<config::MappingGroupRequest> groups);

}  // namespace vorn::mapping
