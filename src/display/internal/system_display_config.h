#pragma once

// What the display configuration of both systems shares: the driver publishes the virtual
// monitors' identities in its session section on each.

#include "display/display_config.h"

namespace vorn::display::internal {

class SystemDisplayConfig : public DisplayConfigApi {
 public:
  std::expected<std::vector<driver_protocol::DriverIdentity>, std::string> read_driver_identities()
      override;
};

}  // namespace vorn::display::internal
