#pragma once

// The driver's side of the session section as the programs read it: the Windows target
// identities it publishes for the virtual monitors.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver_protocol/session_layout.h"

namespace vorn::driver_protocol {

// One identity the driver has published: the Windows target of the monitor on a connector.
struct DriverIdentity {
  std::uint32_t connector_index = 0;
  std::uint32_t adapter_luid_low = 0;
  std::int32_t adapter_luid_high = 0;
  std::uint32_t target_id = 0;

  bool operator==(const DriverIdentity&) const = default;
};

// The identities the driver has published, in the order of the entries. No section is no
// failure: the list is empty. Records still being written are left out; callers poll again.
std::expected<std::vector<DriverIdentity>, std::string> read_driver_identities(
    std::string_view section_name = kSessionSectionName);

// The reader's rules on a mapped section. `between_reads`, when set, runs after a record's fields
// were read and before its sequence is read again (tests change a record there).
std::expected<std::vector<DriverIdentity>, std::string> published_identities(
    SectionBytes section, const std::function<void(std::uint32_t connector)>& between_reads = {});

}  // namespace vorn::driver_protocol
