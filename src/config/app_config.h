#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "config/group_config.h"

namespace vorn::config {

// The configuration of one profile.
struct AppConfig {
  std::uint32_t version = 2;
  std::vector<GroupConfig> groups;
  std::optional<std::uint32_t> selected_group_id;
  bool operator==(const AppConfig&) const = default;
};

// Version 2, one mirror group 0 without a target, group 0 selected.
AppConfig default_app_config();

}  // namespace vorn::config
