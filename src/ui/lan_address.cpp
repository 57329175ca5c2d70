/*
 * Picks the IPv4 address under which this machine is most likely reachable on the local network
 * and turns it into display text. The adapter list is read through an injected call, flattened
 * into one candidate per usable unicast address, and the candidate with the lowest rank wins.
 * Having no address is a normal, empty result, kept apart from a failed lookup until
 * lan_endpoint_text_of shows both as dashes.
 */
#include "ui/lan_address.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/ipv4_text.h"
#include "diagnostics/logger.h"
#include "platform/system_error.h"

namespace vorn::ui {
namespace {

std::string with_system_text(const char* prefix, std::uint32_t code) {
  return std::string(prefix) + ": " + platform::SystemError::win32(code).to_display();
}

using Adapters = std::optional<std::vector<NetworkAdapter>>;
using AdapterList = std::expected<Adapters, std::string>;

// What a fetch settles: the adapters, no data or a failure; nothing when the list grew.
std::optional<AdapterList> settled(AdapterListCall& call) {
  if (call.result == 0) return AdapterList(Adapters(std::move(call.adapters)));
  if (call.result == kErrorNoData) return AdapterList(Adapters());
  // An empty optional tells the caller to read again with the size the call reported.
  if (call.result == kErrorBufferOverflow) return std::nullopt;
  return AdapterList(
      std::unexpected(with_system_text("Couldn’t enumerate network adapters", call.result)));
}

bool is_ipv4_socket_address(const SocketAddress& address) {
  // The length is checked first, so an entry too short for an IPv4 socket address is rejected
  // whatever its other fields say.
  return address.length >= kSockaddrInLength && address.family == kAfInet &&
         is_usable_ipv4(address.ipv4);
}

bool excluded_type(std::uint32_t if_type) {
  return if_type == kIfTypePpp || if_type == kIfTypeSoftwareLoopback ||
         if_type == kIfTypePropVirtual || if_type == kIfTypeTunnel;
}

bool preferred_type(std::uint32_t if_type) {
  static constexpr std::array kPreferred{
      kIfTypeEthernetCsmacd,  kIfTypeFastEther, kIfTypeFastEtherFx, kIfTypeIeee80211,
      kIfTypeGigabitEthernet, kIfTypeWwanPp,    kIfTypeWwanPp2};
  return std::ranges::find(kPreferred, if_type) != kPreferred.end();
}

// Tuples compare from left to right and false sorts before true, so the wanted properties are
// negated and the smallest tuple is the best. An adapter with a gateway and metric 50 therefore
// beats one without a gateway and metric 5; the metric counts only when the first four fields are
// equal. The address comes last to make the choice independent of the adapter order.
auto rank(const LanCandidate& c) {
  return std::tuple(!c.has_gateway, !c.has_hardware_address, !preferred_type(c.if_type),
                    c.deprecated, c.metric, c.address);
}

}  // namespace

AdapterList read_network_adapters(const AdapterListSeam& call) {
  // A call with size 0 only asks for the needed size, so a buffer overflow is the expected answer
  // here and not a failure.
  AdapterListCall sizing = call(0);
  if (sizing.result == kErrorNoData || (sizing.result == 0 && sizing.size == 0)) return Adapters();
  if (sizing.result != kErrorBufferOverflow)
    return std::unexpected(
        with_system_text("Couldn’t size the network adapter list", sizing.result));

  AdapterListCall fetch = call(sizing.size);
  if (auto done = settled(fetch)) return std::move(*done);
  // The list grew between the sizing call and the fetch: one more read at its new size.
  AdapterListCall retry = call(fetch.size);
  // A second overflow ends the attempt, which bounds the read at three calls even if the list
  // keeps growing.
  if (auto done = settled(retry)) return std::move(*done);
  return std::unexpected("The network adapter list changed repeatedly while it was being read");
}

bool is_usable_ipv4(Ipv4Address address) {
  const std::uint32_t first = address >> 24;
  return address != 0 && first != 127 && address != 0xFFFFFFFF && (address >> 16) != 0xA9FE &&
         !(first >= 224 && first <= 239);
}

std::vector<LanCandidate> collect_lan_candidates(const std::vector<NetworkAdapter>& adapters) {
  std::vector<LanCandidate> candidates;
  for (const NetworkAdapter& adapter : adapters) {
    if (adapter.oper_status != kIfOperStatusUp || excluded_type(adapter.if_type)) continue;
    // Decided once per adapter and shared by its addresses. A gateway that is not a usable IPv4
    // address, such as an IPv6 one, does not count.
    const bool has_gateway = std::ranges::any_of(adapter.gateways, is_ipv4_socket_address);
    for (const UnicastAddress& unicast : adapter.unicast_addresses) {
      // Addresses still being checked for duplicates, or found to be duplicates, are skipped;
      // deprecated ones still work and are only ranked lower.
      if (unicast.dad_state != kIpDadStatePreferred && unicast.dad_state != kIpDadStateDeprecated)
        continue;
      if (!is_ipv4_socket_address(unicast.address)) continue;
      candidates.push_back({unicast.address.ipv4, adapter.if_type, adapter.ipv4_metric,
                            unicast.dad_state == kIpDadStateDeprecated, has_gateway,
                            adapter.physical_address_length != 0});
    }
  }
  return candidates;
}

std::optional<Ipv4Address> choose_lan_candidate(const std::vector<LanCandidate>& candidates) {
  // min_element keeps the first of equal keys.
  auto best =
      std::ranges::min_element(candidates, {}, [](const LanCandidate& c) { return rank(c); });
  // An empty candidate list gives the end iterator, which must not be dereferenced.
  if (best == candidates.end()) return std::nullopt;
  return best->address;
}

std::expected<std::optional<Ipv4Address>, std::string> select_lan_ipv4_address(
    const AdapterListSeam& call) {
  auto adapters = read_network_adapters(call);
  if (!adapters) return std::unexpected(std::move(adapters.error()));
  // The system reported no adapter data: an empty result, not an error.
  if (!adapters->has_value()) return std::nullopt;
  return choose_lan_candidate(collect_lan_candidates(**adapters));
}

std::expected<std::optional<Ipv4Address>, std::string> select_lan_ipv4_address() {
  return select_lan_ipv4_address(get_adapters_addresses);
}

std::string lan_endpoint_text_of(
    const std::expected<std::optional<Ipv4Address>, std::string>& lookup) {
  if (!lookup) {
    // Only a real failure is logged; a machine without a suitable address gets the same dashes
    // silently.
    diagnostics::log_event(diagnostics::Level::Warn, "ui", "lan-ip", std::nullopt, lookup.error());
    return "--";
  }
  return lookup->has_value() ? core::dotted_ipv4(**lookup) : "--";
}

}  // namespace vorn::ui
