// The driver's side of the session section: validate the whole list, mark every listed identity
// record pending, then create the monitors in list order and publish each one's identity.

#include <optional>

#include "driver/driver.h"
#include "platform/named_section.h"

namespace vorn::driver {

using driver_protocol::IdentityRecordRef;
using driver_protocol::kMaxVirtualDisplays;
using driver_protocol::SectionBytes;

// Accepts one connector and mode, or returns nullopt at the first rule broken. The refresh rate is
// the fraction numerator / denominator and must lie from 1 to 1000 Hz, both ends included;
// 60000/1001 passes.
std::optional<VirtualDisplayEntry> ValidateModeEntry(std::uint32_t connector_index,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::uint32_t numerator,
                                                     std::uint32_t denominator) {
  constexpr std::uint32_t kMaxDimension = 16384;
  if (connector_index >= kMaxVirtualDisplays) return std::nullopt;
  if (width == 0 || width > kMaxDimension || height == 0 || height > kMaxDimension)
    return std::nullopt;
  // The zero checks keep the fraction defined, and a numerator below the denominator is a rate
  // under 1 Hz, such as 1/2.
  if (numerator == 0 || denominator == 0 || numerator < denominator) return std::nullopt;
  // Compared by multiplying, so no rounding lets a rate through: 1000/1 passes, 1001/1 does not.
  // The product is 64-bit because 1000 times a large denominator overflows 32 bits.
  if (std::uint64_t{1000} * denominator < numerator) return std::nullopt;
  // The horizontal line rate of the mode is h × n and must fit its 32-bit field.
  if (std::uint64_t{height} * numerator >= (std::uint64_t{1} << 32)) return std::nullopt;
  return VirtualDisplayEntry{connector_index, width, height, numerator, denominator};
}

// All or nothing: one bad or repeated entry rejects the whole list. The accepted entries are
// copied out in list order, so the caller works on values that later writes to the section cannot
// change.
std::optional<ValidatedEntries> ValidateSessionHeader(SectionBytes section) {
  const auto header = driver_protocol::read_section_header(section);
  if (header.magic != driver_protocol::kSessionMagic ||
      header.version != driver_protocol::kSessionVersion || header.count < 1 ||
      header.count > kMaxVirtualDisplays)
    return std::nullopt;
  ValidatedEntries validated;
  // One bit for each connector seen so far. For connectors 0, 2, 0 it goes from 1 to 5, and the
  // third entry finds its bit already set.
  std::uint16_t used = 0;
  for (std::uint32_t slot = 0; slot < header.count; ++slot) {
    const auto raw = driver_protocol::read_section_entry(section, slot);
    // Checked here although ValidateModeEntry checks it too, because the index is a shift count on
    // the next line.
    if (raw.connector_index >= kMaxVirtualDisplays) return std::nullopt;
    const auto bit = static_cast<std::uint16_t>(1u << raw.connector_index);
    if (used & bit) return std::nullopt;
    used |= bit;
    const auto entry = ValidateModeEntry(raw.connector_index, raw.width, raw.height,
                                         raw.refresh_numerator, raw.refresh_denominator);
    if (!entry) return std::nullopt;
    validated.entries[validated.count++] = *entry;
  }
  return validated;
}

// Marks a connector's record as pending by giving it a new odd sequence, and returns that value so
// the writer can finish with the even one after it.
std::uint32_t BeginIdentityWrite(SectionBytes section, std::uint32_t connector) {
  auto sequence = IdentityRecordRef(section, connector).sequence();
  std::uint32_t old = 0;
  sequence.compare_exchange_strong(old, 0);  // an atomic read: leaves any non-zero value as it is
  // Odd whatever the old value was, and different from it: 0 gives 3, 3 gives 5, 6 gives 9. A
  // write left unfinished at an odd value is therefore also superseded.
  const std::uint32_t next = (old | 1) + 2;
  sequence.exchange(next);
  return next;
}

// Only the first field depends on the connector, through the XOR: connector 0 keeps 0x67453031,
// connector 1 gives 0x67453030. The same connector gets the same id in every session, and two
// connectors never share one.
Guid MakeContainerId(std::uint32_t connector_index) {
  return Guid{0x67453031u ^ connector_index,
              0x7BA9,
              0x4D45,
              {0x8F, 0x0B, 0x72, 0x1D, 0xB4, 0x61, 0x62, 0x42}};
}

// The view must stay mapped until the last CreateMonitor returns, since bytes only points into it.
// Nothing in the section is written until the whole list has passed validation.
NtStatus Driver::OpenSession(DeviceState& state) {
  auto section = platform::NamedSection::open(section_name_, platform::SectionAccess::ReadWrite);
  if (!section || !section->has_value()) return kStatusInvalidParameter;
  auto view =
      (*section)->map(platform::SectionAccess::ReadWrite, driver_protocol::kSessionSectionSize);
  if (!view) return kStatusInvalidParameter;
  const SectionBytes bytes(view->bytes().data(), driver_protocol::kSessionSectionSize);

  const auto validated = ValidateSessionHeader(bytes);
  if (!validated) return kStatusInvalidParameter;
  const std::span<const VirtualDisplayEntry> entries(validated->entries.data(), validated->count);
  // Every listed record is pending before the first monitor exists.
  for (const auto& entry : entries) BeginIdentityWrite(bytes, entry.connector_index);
  for (const auto& entry : entries) {
    // Monitors created before a failure stay; the records of the rest stay pending.
    if (const NtStatus status = CreateMonitor(state, entry, bytes); !nt_success(status))
      return status;
  }
  return kStatusSuccess;
}

// Creates one monitor, announces it and publishes the identity the arrival reports. On a failure
// it returns before touching the record, which keeps the odd sequence OpenSession gave it.
NtStatus Driver::CreateMonitor(DeviceState& state, const VirtualDisplayEntry& entry,
                               SectionBytes section) {
  constexpr std::uint32_t kOutputTechnologyOther = 0xFFFFFFFF;
  constexpr std::uint32_t kDescriptionTypeEdid = 1;
  const MonitorInfo info{kOutputTechnologyOther,
                         entry.connector_index,
                         kDescriptionTypeEdid,
                         {},
                         MakeContainerId(entry.connector_index)};
  IddCxMonitor monitor = nullptr;
  if (const NtStatus status = host_.monitor_create(state.adapter, info, &monitor);
      !nt_success(status))
    return status;
  // Must come before the arrival: the simulated host reads the mode to add from this context.
  host_.monitor_context(monitor).entry = entry;

  MonitorArrival arrival;
  if (const NtStatus status = host_.monitor_arrival(monitor, &arrival); !nt_success(status)) {
    host_.delete_monitor(monitor);
    return status;
  }

  const IdentityRecordRef record(section, entry.connector_index);
  // The record is already pending from OpenSession, so the sequence moves on to another odd value:
  // a fresh record goes from 3 to 5 here and to 6 once published.
  const std::uint32_t sequence = BeginIdentityWrite(section, entry.connector_index);
  // Release stores: a reader that sees any of them also sees the odd sequence before them.
  record.adapter_luid_low().store(arrival.os_adapter_luid.low, std::memory_order_release);
  record.adapter_luid_high_bits().store(static_cast<std::uint32_t>(arrival.os_adapter_luid.high),
                                        std::memory_order_release);
  record.target_id().store(arrival.os_target_id, std::memory_order_release);
  // Last, after all the identity fields: the even value tells a reader that the record is
  // complete.
  record.sequence().exchange(sequence + 1);
  return kStatusSuccess;
}

}  // namespace vorn::driver
