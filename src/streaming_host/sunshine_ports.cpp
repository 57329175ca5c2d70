/*
 * Gives stream-only groups base ports that lie 27 apart, so that families spanning 21 ports above
 * their base cannot overlap. The result depends only on a group's position, and no check is made
 * whether a port is in use.
 */
#include "streaming_host/sunshine_ports.h"

#include <variant>

namespace vorn::streaming_host {
namespace {

constexpr std::uint32_t kFirstBasePort = 54321;
constexpr std::uint32_t kFamilySpacing = 27;
constexpr std::uint32_t kFamilySpan = 21;  // the highest port of a family, above its base
constexpr std::uint32_t kPortLimit = 65535;

}  // namespace

std::expected<std::uint16_t, std::string> allocate_sunshine_ports(std::size_t index) {
  // Checked before the narrowing cast, so the product is at most 27 × 65535 and cannot wrap in 32
  // bits.
  if (index > kPortLimit)
    return std::unexpected("Too many Sunshine instances for the available port range");
  const std::uint32_t offset = kFamilySpacing * static_cast<std::uint32_t>(index);
  if (offset > kPortLimit || kFirstBasePort + offset > kPortLimit)
    return std::unexpected("Sunshine port allocation overflowed");
  const std::uint32_t base = kFirstBasePort + offset;
  // Index 414 is the last to pass: base 65499, top 65520. Index 415 has base 65526, but its top
  // would be 65547.
  if (base + kFamilySpan > kPortLimit)
    return std::unexpected("No complete Sunshine port family remains");
  return static_cast<std::uint16_t>(base);
}

std::expected<std::map<std::uint32_t, std::uint16_t>, std::string> reserve_sunshine_ports(
    std::span<const config::MappingGroupRequest> groups) {
  std::map<std::uint32_t, std::uint16_t> ports;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    if (!std::holds_alternative<config::MappingRoute::StreamOnly>(groups[index].route.value))
      continue;
    auto base = allocate_sunshine_ports(index);
    if (!base) return std::unexpected(base.error());
    ports[groups[index].id] = *base;
  }
  return ports;
}

}  // namespace vorn::streaming_host
