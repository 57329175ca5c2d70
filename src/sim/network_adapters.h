#pragma once

// What iphlpapi's GetAdaptersAddresses(AF_INET) answers from the machine's network adapters,
// with the call's sizing: a buffer smaller than the list fails with ERROR_BUFFER_OVERFLOW and
// the size the list needs.

#include <cstdint>
#include <vector>

#include "sim/machine.h"

namespace vorn::sim {

struct AdapterAddressesCall {
  std::uint32_t result = 0;
  std::uint32_t size = 0;                // the buffer size needed, or the one given
  std::vector<NetworkAdapter> adapters;  // filled on success
};

// `buffer_size` 0 is the sizing call without a buffer. Knobs: "fail.GetAdaptersAddresses" (the
// code; with ".times"), "network.grow" (that many more calls with a buffer find the list one
// adapter record larger than the buffer, as when an adapter appears between two calls).
AdapterAddressesCall get_adapters_addresses(std::uint32_t buffer_size);

}  // namespace vorn::sim
