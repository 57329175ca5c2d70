#pragma once

#include <cstdint>
#include <string_view>

#include "config/virtual_mode.h"
#include "display/display.h"

namespace vorn::topology {

// The first virtual display of the list on the group's connector, or null.
const display::Display* find_group_virtual_display(const display::DisplayList& displays,
                                                   std::uint32_t group_id);

// Whether a group's renderer can start again: the target resolves, exactly one virtual display
// sits on the group's connector, and it shows the group's mode unrotated (refresh compared as
// cross products).
bool renderer_topology_ready(const display::DisplayList& displays, std::string_view target_id,
                             std::uint32_t group_id, const config::VirtualMode& mode);

}  // namespace vorn::topology
