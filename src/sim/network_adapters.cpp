/*
 * Computes the size the adapter list would take and settles each call in a fixed order: unreadable
 * machine, injected failure, no adapters, simulated growth, buffer too small, success. Growth is
 * counted down in the live machine, so it carries over from call to call.
 */
#include "sim/network_adapters.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "sim/live_state.h"

namespace vorn::sim {
namespace {

constexpr std::uint32_t kErrorBufferOverflow = 111;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorNoData = 232;

// What the list takes in the caller's buffer: one adapter record each (the 64-bit
// IP_ADAPTER_ADDRESSES), and a record with its socket address for each address.
constexpr std::uint32_t kAdapterRecordSize = 448;
constexpr std::uint32_t kAddressRecordSize = 64;

// An adapter with one gateway and two unicast addresses takes 448 + 3 * 64 = 640.
std::uint32_t list_size(const Machine& machine) {
  std::uint32_t size = 0;
  for (const NetworkAdapter& adapter : machine.network_adapters)
    size += kAdapterRecordSize +
            kAddressRecordSize * static_cast<std::uint32_t>(adapter.gateways.size() +
                                                            adapter.unicast_addresses.size());
  return size;
}

// Takes one of the "network.grow" calls; false when none is left.
bool take_growth(const Machine& seen) {
  // The caller's copy spares a write when no growth is set; the count is read again inside the
  // change, since it may have dropped meanwhile.
  if (knob(seen, "network.grow").value_or(0) <= 0) return false;
  bool taken = false;
  (void)modify_machine([&](Machine& machine) -> std::expected<void, SimError> {
    const std::int64_t left = knob(machine, "network.grow").value_or(0);
    if (left <= 0) return {};
    taken = true;
    if (left == 1)
      machine.knobs.erase("network.grow");
    else
      machine.knobs["network.grow"] = left - 1;
    return {};
  });
  return taken;
}

}  // namespace

AdapterAddressesCall get_adapters_addresses(std::uint32_t buffer_size) {
  auto machine = read_machine();
  if (!machine) {
    // The message is printed once per process, though every such call fails.
    static std::atomic<bool> reported = false;
    if (!reported.exchange(true)) std::fprintf(stderr, "%s\n", machine.error().message.c_str());
    return {kErrorGenFailure, buffer_size, {}};
  }
  if (auto failure = take_call_failure(*machine, "GetAdaptersAddresses"))
    return {*failure, buffer_size, {}};
  if (machine->network_adapters.empty()) return {kErrorNoData, 0, {}};
  const std::uint32_t needed = list_size(*machine);
  // Sizing calls use up no growth. With 640 needed and 640 given, the answer is 1088, so the size
  // asked for always exceeds the buffer just offered.
  if (buffer_size > 0 && take_growth(*machine))
    return {kErrorBufferOverflow, std::max(buffer_size, needed) + kAdapterRecordSize, {}};
  if (buffer_size < needed) return {kErrorBufferOverflow, needed, {}};
  return {0, buffer_size, machine->network_adapters};
}

}  // namespace vorn::sim
