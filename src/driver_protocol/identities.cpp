/*
 * Reads the target identities the driver publishes in shared memory while the driver may be
 * writing them. read_driver_identities opens and maps the section, and published_identities checks
 * the header, follows each entry to its connector's record and copies it under a sequence check.
 * Broken data fails the whole read, while a record caught mid-write is only skipped.
 */
#include "driver_protocol/identities.h"

#include <algorithm>

#include "platform/named_section.h"

namespace vorn::driver_protocol {

std::expected<std::vector<DriverIdentity>, std::string> read_driver_identities(
    std::string_view section_name) {
  auto section = platform::NamedSection::open(section_name, platform::SectionAccess::Read);
  if (!section) return std::unexpected("open driver identities: " + section.error().to_display());
  if (!section->has_value()) return std::vector<DriverIdentity>{};
  auto view = (*section)->map(platform::SectionAccess::Read, kSessionSectionSize);
  if (!view) return std::unexpected("map driver identities: " + view.error().to_display());
  // The list holds copies, so it stays valid after the mapping ends with this function.
  return published_identities(SectionBytes(view->bytes().data(), kSessionSectionSize));
}

std::expected<std::vector<DriverIdentity>, std::string> published_identities(
    SectionBytes section, const std::function<void(std::uint32_t)>& between_reads) {
  const auto header = read_section_header(section);
  // The upper limit on count also keeps the slots below inside the entry array.
  if (header.magic != kSessionMagic || header.version != kSessionVersion || header.count < 1 ||
      header.count > kMaxVirtualDisplays)
    return std::unexpected("invalid driver identity protocol header");

  std::vector<DriverIdentity> identities;
  for (std::uint32_t slot = 0; slot < header.count; ++slot) {
    const std::uint32_t connector = read_section_entry(section, slot).connector_index;
    // Checked before the record is formed, since the connector is used as an index into the
    // records.
    if (connector >= kMaxVirtualDisplays)
      return std::unexpected("driver identity connector is out of range");
    const IdentityRecordRef record(section, connector);
    const std::uint32_t before = record.sequence().load(std::memory_order_acquire);
    if (before == 0 || (before & 1) != 0) continue;
    // Acquire loads of the fields the writer stores with release: a field of a newer write
    // makes that write's odd sequence visible to the check below.
    const DriverIdentity identity{
        connector, record.adapter_luid_low().load(std::memory_order_acquire),
        static_cast<std::int32_t>(record.adapter_luid_high_bits().load(std::memory_order_acquire)),
        record.target_id().load(std::memory_order_acquire)};
    if (between_reads) between_reads(connector);
    // If before was 4 and a new write began, the sequence is now 5 and the possibly mixed fields
    // are dropped. The acquire loads above keep this load from moving ahead of them, so relaxed is
    // enough.
    if (record.sequence().load(std::memory_order_relaxed) != before) continue;
    // A target must lead to one connector only. Two entries naming the same connector fail here
    // too, as they yield the same identity twice.
    const bool duplicate = std::ranges::any_of(identities, [&](const DriverIdentity& other) {
      return other.adapter_luid_low == identity.adapter_luid_low &&
             other.adapter_luid_high == identity.adapter_luid_high &&
             other.target_id == identity.target_id;
    });
    if (duplicate) return std::unexpected("driver published duplicate Windows target identities");
    identities.push_back(identity);
  }
  return identities;
}

}  // namespace vorn::driver_protocol
