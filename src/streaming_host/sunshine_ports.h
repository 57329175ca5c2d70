#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>

#include "config/mapping_plan.h"

namespace vorn::streaming_host {

// The base port of the streaming-host port family number `index`: 54321 + 27 × index, as long
// as the whole family (base to base + 21) fits below 65536. The error is the failure text.
std::expected<std::uint16_t, std::string> allocate_sunshine_ports(std::size_t index);

// Group id → base port for every stream-only group of a plan. A group's family is that of its
// position in the plan, counted over every group (mirror groups use up their index too). The
// first allocation failure is returned unchanged.
std::expected<std::map<std::uint32_t, std::uint16_t>, std::string> reserve_sunshine_ports(
    std::span<const config::MappingGroupRequest> groups);

}  // namespace vorn::streaming_host
