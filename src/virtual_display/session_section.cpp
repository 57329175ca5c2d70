/*
 * Publishes the requested virtual monitors in a named shared section whose existence also marks a
 * running session. create_session_gate checks the list, builds the whole image in memory, creates
 * the section under a restricted access list and copies the image in. The gate it returns keeps
 * the section open, while a failure on the way returns a message and no gate.
 */
#include "virtual_display/session_section.h"

#include <cstring>

namespace vorn::virtual_display {

using driver_protocol::kEntriesOffset;
using driver_protocol::kEntrySize;
using driver_protocol::kMaxVirtualDisplays;
using driver_protocol::kSessionMagic;
using driver_protocol::kSessionSectionSize;
using driver_protocol::kSessionVersion;
using driver_protocol::SectionImage;
using driver_protocol::SessionSectionHeader;
using driver_protocol::VirtualDisplayEntry;

std::expected<void, std::string> check_requested_monitors(
    std::span<const RequestedMonitor> monitors) {
  if (monitors.empty()) return std::unexpected("at least one virtual display is required");
  if (monitors.size() > kMaxVirtualDisplays)
    return std::unexpected("at most " + std::to_string(kMaxVirtualDisplays) +
                           " virtual displays are supported");
  // One bit for each connector index seen so far. For the indexes 0, 2, 0 it goes 1, then 5, and
  // the third monitor finds bit 0 set and is refused. The range check has to come before the
  // shift, which is defined only for indexes below 32.
  std::uint32_t used = 0;
  for (const auto& monitor : monitors) {
    if (monitor.connector_index >= kMaxVirtualDisplays)
      return std::unexpected("connector index must be between 0 and " +
                             std::to_string(kMaxVirtualDisplays - 1));
    if (auto valid = config::validate_virtual_mode(monitor.mode); !valid) return valid;
    const std::uint32_t bit = 1u << monitor.connector_index;
    if (used & bit)
      return std::unexpected("connector index " + std::to_string(monitor.connector_index) +
                             " is duplicated");
    used |= bit;
  }
  return {};
}

// The count is not checked here, so the list must have passed check_requested_monitors first.
SectionImage build_section_image(std::span<const RequestedMonitor> monitors) {
  SectionImage image{};
  const SessionSectionHeader header{kSessionMagic, kSessionVersion,
                                    static_cast<std::uint32_t>(monitors.size()), 0};
  std::memcpy(image.data(), &header, sizeof header);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    const VirtualDisplayEntry entry{m.connector_index, m.mode.width, m.mode.height,
                                    m.mode.refresh_numerator, m.mode.refresh_denominator};
    // The slot follows the position in the list, not the connector index: a lone monitor on
    // connector 3 still lands in entry 0.
    std::memcpy(image.data() + kEntriesOffset + i * kEntrySize, &entry, sizeof entry);
  }
  return image;
}

std::string session_section_sddl(std::string_view user_sid) {
  // P protects the DACL from inherited entries. The SID goes in as it stands, so it must already
  // be in string form.
  return "D:P(A;;GA;;;" + std::string(user_sid) + ")(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;BA)";
}

std::expected<SessionGate, std::string> create_session_gate(
    std::span<const RequestedMonitor> monitors, std::string_view section_name) {
  if (auto checked = check_requested_monitors(monitors); !checked)
    return std::unexpected(checked.error());
  const SectionImage image = build_section_image(monitors);

  auto sid = platform::current_user_sid();
  if (!sid) return std::unexpected(sid.error().to_display());
  auto security = platform::SecurityDescriptor::from_sddl(session_section_sddl(*sid));
  if (!security) return std::unexpected("security descriptor: " + security.error().to_display());

  // An existing section of this name also comes back as a success, so already_existed must be
  // tested before the mapping below writes anything.
  auto created = platform::NamedSection::create(section_name, kSessionSectionSize, *security);
  if (!created) return std::unexpected("create session gate: " + created.error().to_display());
  // The running session's section is left exactly as it is; our handle to it closes here.
  if (created->already_existed)
    return std::unexpected("another VORN mapping session is already running");

  {
    auto view = created->section.map(platform::SectionAccess::ReadWrite, kSessionSectionSize);
    if (!view) return std::unexpected("map session gate failed");
    std::memcpy(view->bytes().data(), image.data(), image.size());
  }
  return SessionGate(std::move(created->section));
}

}  // namespace vorn::virtual_display
