#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "config/mapping_plan.h"
#include "core/clock.h"
#include "display/display.h"
#include "topology/topology_error.h"

namespace vorn::topology {

// Receives the apply's progress texts as they happen.
using ProgressSink = std::function<void(std::string)>;

// What a successful apply found.
struct VirtualTopology {
  display::DisplayList virtual_displays;  // one per request, in request order
  display::DisplayList displays;          // the whole read (with details) they came from
};

// The seconds a topology wait may take for `groups` groups: 15, plus 2 per group beyond 8.
std::uint32_t topology_budget_seconds(std::size_t groups);

// "group <id> absent requested=..." or "group <id> ready|observed device=... actual=...
// requested=...", the group's state against the virtual rows of one read.
std::string describe_group_readiness(const config::MappingGroupRequest& request,
                                     const display::DisplayList& virtual_rows);

// Waits until every requested virtual monitor is present with its identity and its requested
// mode (setting a group's mode at most once where Windows chose another), the virtual monitors
// are distinct and no foreign one is active, and every stream-only monitor has its
// streaming-host id. Polls every 100 ms on one deadline; reports progress through `progress`.
std::expected<VirtualTopology, TopologyError> apply_virtual_topology(
    display::DisplayConfigApi& api, core::Clock& clock,
    std::span<const config::MappingGroupRequest> requests, const ProgressSink& progress,
    const std::atomic<bool>& cancel);
std::expected<VirtualTopology, TopologyError> apply_virtual_topology(
    std::span<const config::MappingGroupRequest> requests, const ProgressSink& progress,
    const std::atomic<bool>& cancel);

// Confirms that neither the mirror target nor the group's virtual display changed while a new
// renderer started: the fresh list, or a retryable "recovery" error.
std::expected<display::DisplayList, TopologyError> check_recovery_topology(
    const std::expected<display::DisplayList, display::DisplayReadError>& read,
    const display::Display& target, const display::Display& virtual_display,
    std::uint32_t group_id);

}  // namespace vorn::topology
