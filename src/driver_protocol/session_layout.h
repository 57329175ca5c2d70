#pragma once

// The layout of the session section, the one thing the programs and the indirect display driver
// share, and atomic access to its identity records.

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vorn::driver_protocol {

inline constexpr char kSessionSectionName[] = "Global\\VORNSession-v8";
inline constexpr std::size_t kSessionSectionSize = 592;
inline constexpr std::uint32_t kSessionMagic = 0x564F4738;
inline constexpr std::uint32_t kSessionVersion = 8;
inline constexpr std::uint32_t kMaxVirtualDisplays = 16;
inline constexpr std::size_t kEntriesOffset = 16;
inline constexpr std::size_t kEntrySize = 20;
inline constexpr std::size_t kIdentitiesOffset = 336;
inline constexpr std::size_t kIdentityRecordSize = 16;

struct SessionSectionHeader {
  std::uint32_t magic = 0;
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  std::uint32_t reserved = 0;
};

struct VirtualDisplayEntry {
  std::uint32_t connector_index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 0;

  bool operator==(const VirtualDisplayEntry&) const = default;
};

// sequence: 0 never written, odd being written, even and non-zero published.
struct DriverIdentityRecord {
  std::uint32_t sequence = 0;
  std::uint32_t adapter_luid_low = 0;
  std::int32_t adapter_luid_high = 0;
  std::uint32_t target_id = 0;
};

// The records are the section's bytes as they lie in memory; both builds are little-endian.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(SessionSectionHeader) == kEntriesOffset);
static_assert(sizeof(VirtualDisplayEntry) == kEntrySize);
static_assert(sizeof(DriverIdentityRecord) == kIdentityRecordSize);
static_assert(kEntriesOffset + kMaxVirtualDisplays * kEntrySize == kIdentitiesOffset);
static_assert(kIdentitiesOffset + kMaxVirtualDisplays * kIdentityRecordSize == kSessionSectionSize);

using SectionBytes = std::span<std::byte, kSessionSectionSize>;

// The section's bytes outside shared memory, aligned as a mapped view is, so that its identity
// records can be reached atomically too.
struct alignas(8) SectionImage : std::array<std::byte, kSessionSectionSize> {};

inline SessionSectionHeader read_section_header(SectionBytes section) {
  SessionSectionHeader header;
  std::memcpy(&header, section.data(), sizeof header);
  return header;
}

// Entry `slot` (0 to 15) of the list; the first `count` are in use.
inline VirtualDisplayEntry read_section_entry(SectionBytes section, std::uint32_t slot) {
  VirtualDisplayEntry entry;
  std::memcpy(&entry, section.data() + kEntriesOffset + slot * kEntrySize, sizeof entry);
  return entry;
}

// The fields of the identity record of `connector` (0 to 15), which the driver writes and the
// programs read at the same time, so every access is atomic. The stores of `sequence` are
// exchanges (full barriers) with the other fields between them.
class IdentityRecordRef {
 public:
  IdentityRecordRef(SectionBytes section, std::uint32_t connector)
      : words_(reinterpret_cast<std::uint32_t*>(section.data() + kIdentitiesOffset +
                                                connector * kIdentityRecordSize)) {}

  std::atomic_ref<std::uint32_t> sequence() const {
    return std::atomic_ref<std::uint32_t>(words_[0]);
  }
  std::atomic_ref<std::uint32_t> adapter_luid_low() const {
    return std::atomic_ref<std::uint32_t>(words_[1]);
  }
  // The high part is a signed 32-bit value stored in its two's-complement bits.
  std::atomic_ref<std::uint32_t> adapter_luid_high_bits() const {
    return std::atomic_ref<std::uint32_t>(words_[2]);
  }
  std::atomic_ref<std::uint32_t> target_id() const {
    return std::atomic_ref<std::uint32_t>(words_[3]);
  }

 private:
  std::uint32_t* words_;
};

}  // namespace vorn::driver_protocol
