#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/virtual_mode.h"
#include "platform/named_section.h"
#include "virtual_display/session_layout.h"

namespace vorn::virtual_display {

using config::VirtualMode;

// One virtual monitor a session asks the driver for.
struct RequestedMonitor {
  std::uint32_t connector_index = 0;
  VirtualMode mode;
};

// One identity the driver has published: the Windows target of the monitor on a connector.
struct DriverIdentity {
  std::uint32_t connector_index = 0;
  std::uint32_t adapter_luid_low = 0;
  std::int32_t adapter_luid_high = 0;
  std::uint32_t target_id = 0;

  bool operator==(const DriverIdentity&) const = default;
};

// The section's bytes outside shared memory, aligned as a mapped view is, so that its identity
// records can be reached atomically too.
struct alignas(8) SectionImage : std::array<std::byte, kSessionSectionSize> {};

// The one-session gate: the session section, open for as long as the session runs. Destroying
// it closes the handle, which ends the gate once the driver has let go too.
class SessionGate {
 public:
  explicit SessionGate(platform::NamedSection section) : section_(std::move(section)) {}

 private:
  platform::NamedSection section_;
};

// The list checks of the writer, in order; the message names the first fault.
std::expected<void, std::string> check_requested_monitors(
    std::span<const RequestedMonitor> monitors);

// The section's complete contents for a checked list: header, entries in list order, the rest zero.
SectionImage build_section_image(std::span<const RequestedMonitor> monitors);

// The section's DACL: all access for the user, LocalSystem, LocalService and Administrators only.
std::string session_section_sddl(std::string_view user_sid);

// Creates the section with the list of virtual monitors, exclusively: a second session fails
// with "another VORN mapping session is already running". The name is fixed in production.
std::expected<SessionGate, std::string> create_session_gate(
    std::span<const RequestedMonitor> monitors,
    std::string_view section_name = kSessionSectionName);

// The identities the driver has published, in the order of the entries. No section is no
// failure: the list is empty. Records still being written are left out; callers poll again.
std::expected<std::vector<DriverIdentity>, std::string> read_driver_identities(
    std::string_view section_name = kSessionSectionName);

// The reader's rules on a mapped section. `between_reads`, when set, runs after a record's fields
// were read and before its sequence is read again (tests change a record there).
std::expected<std::vector<DriverIdentity>, std::string> published_identities(
    SectionBytes section, const std::function<void(std::uint32_t connector)>& between_reads = {});

}  // namespace vorn::virtual_display
