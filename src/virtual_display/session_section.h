#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/virtual_mode.h"
#include "driver_protocol/session_layout.h"
#include "platform/named_section.h"

namespace vorn::virtual_display {

using config::VirtualMode;

// One virtual monitor a session asks the driver for.
struct RequestedMonitor {
  std::uint32_t connector_index = 0;
  VirtualMode mode;
};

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
driver_protocol::SectionImage build_section_image(std::span<const RequestedMonitor> monitors);

// The section's DACL: all access for the user, LocalSystem, LocalService and Administrators only.
std::string session_section_sddl(std::string_view user_sid);

// Creates the section with the list of virtual monitors, exclusively: a second session fails
// with "another VORN mapping session is already running". The name is fixed in production.
std::expected<SessionGate, std::string> create_session_gate(
    std::span<const RequestedMonitor> monitors,
    std::string_view section_name = driver_protocol::kSessionSectionName);

}  // namespace vorn::virtual_display
