// winsock2.h goes first: the adapter records use its socket addresses.
// clang-format off
#include <winsock2.h>
#include <iphlpapi.h>
// clang-format on

#include <vector>

#include "ui/lan_address.h"

namespace vorn::ui {
namespace {

// Starts from an all-zero result and fills in only what the reported length covers: the family
// needs the size of ADDRESS_FAMILY, the address a whole sockaddr_in. A null pointer or a shorter
// length still keeps the reported length.
SocketAddress socket_address_of(const SOCKET_ADDRESS& in) {
  SocketAddress out;
  out.length = in.iSockaddrLength;
  if (in.lpSockaddr == nullptr || in.iSockaddrLength < static_cast<INT>(sizeof(ADDRESS_FAMILY)))
    return out;
  out.family = in.lpSockaddr->sa_family;
  if (out.family == AF_INET && in.iSockaddrLength >= static_cast<INT>(sizeof(sockaddr_in))) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(
        &reinterpret_cast<const sockaddr_in*>(in.lpSockaddr)->sin_addr);
    out.ipv4 = static_cast<Ipv4Address>(bytes[0]) << 24 | static_cast<Ipv4Address>(bytes[1]) << 16 |
               static_cast<Ipv4Address>(bytes[2]) << 8 | bytes[3];
  }
  return out;
}

// Copies the linked gateway and unicast lists into vectors, in list order, so the result holds no
// pointer into the system's buffer.
NetworkAdapter adapter_of(const IP_ADAPTER_ADDRESSES& in) {
  NetworkAdapter out;
  out.oper_status = static_cast<std::uint32_t>(in.OperStatus);
  out.if_type = in.IfType;
  out.ipv4_metric = in.Ipv4Metric;
  out.physical_address_length = in.PhysicalAddressLength;
  for (const IP_ADAPTER_GATEWAY_ADDRESS* g = in.FirstGatewayAddress; g != nullptr; g = g->Next)
    out.gateways.push_back(socket_address_of(g->Address));
  for (const IP_ADAPTER_UNICAST_ADDRESS* u = in.FirstUnicastAddress; u != nullptr; u = u->Next)
    out.unicast_addresses.push_back(
        {socket_address_of(u->Address), static_cast<std::uint32_t>(u->DadState)});
  return out;
}

}  // namespace

AdapterListCall get_adapters_addresses(std::uint32_t buffer_size) {
  constexpr ULONG kFlags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_DNS_SERVER |
                           GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_ANYCAST;
  // Whole adapter records, so the buffer is aligned for them; it goes on every return.
  std::vector<IP_ADAPTER_ADDRESSES> buffer((buffer_size + sizeof(IP_ADAPTER_ADDRESSES) - 1) /
                                           sizeof(IP_ADAPTER_ADDRESSES));
  // The system is told the rounded-up size, not the requested one: a request for one byte offers
  // one whole record. A request for 0 leaves the vector empty, which makes this the sizing call
  // with a null buffer.
  ULONG size = static_cast<ULONG>(buffer.size() * sizeof(IP_ADAPTER_ADDRESSES));
  AdapterListCall call;
  call.result = GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                     buffer.empty() ? nullptr : buffer.data(), &size);
  call.size = size;
  // The Next pointers lead through this buffer, so the records are converted before it is
  // destroyed on return. After an error or a sizing call there is no list to walk, and adapters
  // stays empty.
  if (call.result == ERROR_SUCCESS && !buffer.empty())
    for (const IP_ADAPTER_ADDRESSES* a = buffer.data(); a != nullptr; a = a->Next)
      call.adapters.push_back(adapter_of(*a));
  return call;
}

}  // namespace vorn::ui
