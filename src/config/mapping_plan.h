#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "config/geometry.h"
#include "config/group_config.h"
#include "config/virtual_mode.h"

namespace vorn::config {

// What a virtual monitor of a plan is used for.
struct MappingRoute {
  struct Mirror {
    std::string target;  // the id of the physical display it is mirrored onto
    bool operator==(const Mirror&) const = default;
  };
  // Handed to a streaming-host instance.
  struct StreamOnly {
    bool operator==(const StreamOnly&) const = default;
  };

  std::variant<Mirror, StreamOnly> value;
  bool operator==(const MappingRoute&) const = default;
};

// One virtual monitor of a resolved plan; every number is final.
struct MappingGroupRequest {
  std::uint32_t id = 0;  // the connector index of the virtual monitor
  RenderingOptions rendering;
  VirtualMode mode;
  Rotation rotation = Rotation::Deg0;
  MappingRoute route;
  bool operator==(const MappingGroupRequest&) const = default;
};

struct MappingPlan {
  std::vector<MappingGroupRequest> groups;
  bool operator==(const MappingPlan&) const = default;
};

}  // namespace vorn::config
