/*
 * Translates the simulation's adapter records into the NetworkAdapter form that the selection
 * reads. The requested size goes to the simulation as it is, and its result code and size come
 * back untouched, so the sizing protocol works on what the simulation reports. Adapters, gateways
 * and unicast addresses keep their order, which decides between equally ranked candidates.
 */
#include "sim/network_adapters.h"
#include "ui/lan_address.h"

namespace vorn::ui {
namespace {

// The simulated adapters' addresses are all IPv4 ones.
SocketAddress ipv4_socket_address(std::uint32_t address) {
  // Length and family are filled in too, since the address counts only together with them.
  return {kSockaddrInLength, kAfInet, address};
}

}  // namespace

AdapterListCall get_adapters_addresses(std::uint32_t buffer_size) {
  sim::AdapterAddressesCall call = sim::get_adapters_addresses(buffer_size);
  AdapterListCall out{call.result, call.size, {}};
  for (const sim::NetworkAdapter& in : call.adapters) {
    NetworkAdapter& adapter = out.adapters.emplace_back();
    adapter.oper_status = in.oper_status;
    adapter.if_type = in.if_type;
    adapter.ipv4_metric = in.ipv4_metric;
    adapter.physical_address_length = in.physical_address_length;
    for (std::uint32_t gateway : in.gateways)
      adapter.gateways.push_back(ipv4_socket_address(gateway));
    for (const sim::NetworkUnicastAddress& unicast : in.unicast_addresses)
      adapter.unicast_addresses.push_back(
          {ipv4_socket_address(unicast.address), unicast.dad_state});
  }
  return out;
}

}  // namespace vorn::ui
