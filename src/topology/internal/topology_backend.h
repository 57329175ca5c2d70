#pragma once

// The calls of TopologyMachine that each system answers itself; the rest go through the display
// enumeration's calls. One implementation per system, chosen by CMake.

#include "topology/topology_machine.h"

namespace vorn::topology::backend {

bool enum_display_mode(const std::string& device, std::uint32_t index, DevMode& mode);
bool enum_current_mode(const std::string& device, DevMode& mode);
std::int32_t change_display_settings(const std::string* device, const DevMode* mode,
                                     std::uint32_t flags);
std::uint32_t query_display_config(std::uint32_t path_capacity, std::uint32_t mode_capacity,
                                   DisplayConfig& config);
std::uint32_t set_display_config(const DisplayConfig& config, std::uint32_t flags);

}  // namespace vorn::topology::backend
