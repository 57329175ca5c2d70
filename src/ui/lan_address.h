#pragma once

// The address at which other machines of the local network reach this one: the single most
// suitable IPv4 unicast address of the machine's network adapters. GetAdaptersAddresses is the
// seam: lan_address_win.cpp makes the one call, lan_address_sim.cpp answers it from the
// simulated machine, and tests put a fake in its place. The sizing protocol, the filters, the
// ranking and the error texts live in lan_address.cpp.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn::ui {

inline constexpr std::uint32_t kErrorBufferOverflow = 111;
inline constexpr std::uint32_t kErrorNoData = 232;

// The AF_INET socket-address family, and the length of a SOCKADDR_IN.
inline constexpr std::uint16_t kAfInet = 2;
inline constexpr std::int32_t kSockaddrInLength = 16;

// IF_OPER_STATUS and NL_DAD_STATE values.
inline constexpr std::uint32_t kIfOperStatusUp = 1;
inline constexpr std::uint32_t kIpDadStateDeprecated = 3;
inline constexpr std::uint32_t kIpDadStatePreferred = 4;

// IFTYPE values the selection names.
inline constexpr std::uint32_t kIfTypeEthernetCsmacd = 6;
inline constexpr std::uint32_t kIfTypePpp = 23;
inline constexpr std::uint32_t kIfTypeSoftwareLoopback = 24;
inline constexpr std::uint32_t kIfTypePropVirtual = 53;
inline constexpr std::uint32_t kIfTypeFastEther = 62;
inline constexpr std::uint32_t kIfTypeFastEtherFx = 69;
inline constexpr std::uint32_t kIfTypeIeee80211 = 71;
inline constexpr std::uint32_t kIfTypeGigabitEthernet = 117;
inline constexpr std::uint32_t kIfTypeTunnel = 131;
inline constexpr std::uint32_t kIfTypeWwanPp = 243;
inline constexpr std::uint32_t kIfTypeWwanPp2 = 244;

// An IPv4 address as its four bytes in network order read as a big-endian number, so that
// 10.0.0.9 is 0x0A000009.
using Ipv4Address = std::uint32_t;

// A SOCKET_ADDRESS: the length the system reports, the family, and the IPv4 address when the
// family is AF_INET and the length holds one (0 otherwise).
struct SocketAddress {
  std::int32_t length = 0;
  std::uint16_t family = 0;
  Ipv4Address ipv4 = 0;
  friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

struct UnicastAddress {
  SocketAddress address;
  std::uint32_t dad_state = 0;
  friend bool operator==(const UnicastAddress&, const UnicastAddress&) = default;
};

// One IP_ADAPTER_ADDRESSES record, the fields the selection reads.
struct NetworkAdapter {
  std::uint32_t oper_status = 0;
  std::uint32_t if_type = 0;
  std::uint32_t ipv4_metric = 0;
  std::uint32_t physical_address_length = 0;
  std::vector<SocketAddress> gateways;
  std::vector<UnicastAddress> unicast_addresses;
  friend bool operator==(const NetworkAdapter&, const NetworkAdapter&) = default;
};

// One GetAdaptersAddresses call: its result code, the size it reports and, on success, the
// adapters the buffer held.
struct AdapterListCall {
  std::uint32_t result = 0;
  std::uint32_t size = 0;
  std::vector<NetworkAdapter> adapters;
};

// Backend: GetAdaptersAddresses(AF_INET, gateways included, DNS servers, multicast and anycast
// addresses left out) into a buffer of `buffer_size` bytes; 0 is the sizing call without one.
AdapterListCall get_adapters_addresses(std::uint32_t buffer_size);

using AdapterListSeam = std::function<AdapterListCall(std::uint32_t buffer_size)>;

// The adapter list by the sizing call, the fetch and one retry when the list grew in between;
// nothing when the system has no adapter data, or the error text.
std::expected<std::optional<std::vector<NetworkAdapter>>, std::string> read_network_adapters(
    const AdapterListSeam& call);

// Not 0.0.0.0, loopback, broadcast, link-local or multicast.
bool is_usable_ipv4(Ipv4Address address);

struct LanCandidate {
  Ipv4Address address = 0;
  std::uint32_t if_type = 0;
  std::uint32_t metric = 0;
  bool deprecated = false;
  bool has_gateway = false;
  bool has_hardware_address = false;
  friend bool operator==(const LanCandidate&, const LanCandidate&) = default;
};

// Every usable address of the adapters that are up and not dial-up, loopback, virtual or
// tunnel ones, in adapter order and, within one, in the order of its addresses.
std::vector<LanCandidate> collect_lan_candidates(const std::vector<NetworkAdapter>& adapters);

// The earliest candidate of the smallest key, or nothing when there is none.
std::optional<Ipv4Address> choose_lan_candidate(const std::vector<LanCandidate>& candidates);

std::expected<std::optional<Ipv4Address>, std::string> select_lan_ipv4_address(
    const AdapterListSeam& call);
// The same over the system's GetAdaptersAddresses.
std::expected<std::optional<Ipv4Address>, std::string> select_lan_ipv4_address();

// The LAN endpoint row's text for a lookup: the address, or "--" when there is none or the
// lookup failed, which is logged as a warning.
std::string lan_endpoint_text_of(
    const std::expected<std::optional<Ipv4Address>, std::string>& lookup);

}  // namespace vorn::ui
