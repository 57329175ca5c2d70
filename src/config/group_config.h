#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "config/geometry.h"

namespace vorn::config {

// A group's renderer switches.
struct RenderingOptions {
  std::optional<bool> high_performance_sampling;  // unset: the GPU capability probe decides
  bool full_frame_copy = false;
  bool static_refresh = false;
  bool operator==(const RenderingOptions&) const = default;
};

// Where a group's reference geometry comes from.
struct ReferenceSource {
  struct Display {
    std::string id;
    bool operator==(const Display&) const = default;
  };
  // The group's own manual_reference is the reference.
  struct Manual {
    bool operator==(const Manual&) const = default;
  };

  std::variant<Display, Manual> value;
  bool operator==(const ReferenceSource&) const = default;
};

// The screen a stream-only group presents to the streaming host.
struct StoredStreamScreenConfig {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<double> diagonal_inches;
  std::uint32_t refresh_millihz = 0;
  AspectRatio aspect_ratio;
  Rotation rotation = Rotation::Deg0;
  bool operator==(const StoredStreamScreenConfig&) const = default;
};

struct GroupRouteConfig {
  struct Mirror {
    std::optional<std::string> target_id;  // unset: no target chosen yet
    bool operator==(const Mirror&) const = default;
  };
  struct StreamOnly {
    StoredStreamScreenConfig screen;
    bool operator==(const StreamOnly&) const = default;
  };

  std::variant<Mirror, StreamOnly> value;
  bool operator==(const GroupRouteConfig&) const = default;
};

// One mapping group of a configuration; its id is the connector index of its virtual monitor.
struct GroupConfig {
  std::uint32_t id = 0;
  GroupRouteConfig route;
  RenderingOptions rendering;
  std::optional<ReferenceSource> reference_source;
  std::optional<SizingRequest> sizing;
  std::optional<ManualReference> manual_reference;
  std::optional<SizingStrategy> sizing_strategy;
  bool operator==(const GroupConfig&) const = default;
};

}  // namespace vorn::config
