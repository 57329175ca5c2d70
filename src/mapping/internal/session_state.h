#pragma once

// What a mapping session holds. Only the session's start, stop and recovery hand-over touch it;
// the stop relies on each part being present exactly while it still has to be taken apart.

#include <cstdint>
#include <optional>
#include <vector>

#include "display/display.h"
#include "mapping/group_runtime.h"
#include "mapping/mapping_session.h"
#include "virtual_display/session_section.h"
#include "virtual_display/software_device.h"

namespace vorn::mapping {
namespace internal {

struct SessionState {
  explicit SessionState(SessionEnvironment environment) : env(std::move(environment)) {}

  std::optional<virtual_display::VirtualDisplayDevice> virtual_device;
  std::optional<virtual_display::SessionGate> session_gate;  // open: no second session starts
  std::vector<MappingGroupRuntime> groups;                   // in request order
  std::vector<std::uint32_t> connectors;                     // the group ids in request order
  display::DisplayList saved_displays;                       // "saved-at-start"
  SessionEnvironment env;
};

}  // namespace internal

internal::SessionState* session_state(MappingSession& session);

}  // namespace vorn::mapping
