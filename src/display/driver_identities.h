#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace vorn::display {

// One target identity the driver published for a virtual monitor.
struct DriverIdentity {
  std::uint32_t connector_index = 0;
  std::uint32_t adapter_luid_low = 0;
  std::int32_t adapter_luid_high = 0;
  std::uint32_t target_id = 0;
};

// The identities published in the session section, or the reason they could not be read.
std::expected<std::vector<DriverIdentity>, std::string> read_driver_identities();

}  // namespace vorn::display
