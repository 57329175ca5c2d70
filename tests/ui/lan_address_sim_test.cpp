/*
 * Runs the LAN address lookup against a simulated machine. Each test describes a sim::Machine,
 * installs it through a ScopedRoot and then calls the lookup without a seam of its own, so sizing,
 * fetching and choosing all work on that machine's adapters. The root has to exist before the
 * lookup or get_adapters_addresses is called.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "core/ipv4_text.h"
#include "platform/system_error.h"
#include "sim/live_state.h"
#include "support/scoped_root.h"
#include "ui/lan_address.h"
#include "ui/lan_lookup_outcome.h"

namespace vorn::ui {
namespace {

TEST(LanAddressSimTest, TheDefaultMachineGivesItsWiredAddress) {
  test::ScopedRoot root;
  EXPECT_EQ(lan_lookup_outcome(select_lan_ipv4_address()), "192.168.1.20");
}

// The simulated call's knobs drive the same sizing protocol as Windows' answers would.
TEST(LanAddressSimTest, KnobsFailTheCallOrGrowTheListBetweenTwoCalls) {
  const struct {
    std::string_view name;
    sim::Knobs knobs;
    std::string outcome;
  } cases[] = {
      {"a failing sizing call",
       {{"fail.GetAdaptersAddresses", 8}},
       "error: Couldn’t size the network adapter list: " +
           platform::SystemError::win32(8).to_display()},
      {"grown once", {{"network.grow", 1}}, "192.168.1.20"},
      {"grown twice",
       {{"network.grow", 2}},
       "error: The network adapter list changed repeatedly while it was being read"},
  };
  for (const auto& c : cases) {
    sim::Machine machine = sim::default_machine();
    machine.knobs = c.knobs;
    // A fresh root for each case keeps a knob counted down by one case from reaching the next.
    test::ScopedRoot root(machine);
    EXPECT_EQ(lan_lookup_outcome(select_lan_ipv4_address()), c.outcome) << c.name;
    // A counted knob is used up.
    const auto after = sim::read_machine();
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(sim::knob(*after, "network.grow").has_value()) << c.name;
  }
}

TEST(LanAddressSimTest, TheMachinesAdaptersAreReportedAsTheyAre) {
  sim::Machine machine = sim::default_machine();
  sim::NetworkAdapter wifi;
  wifi.if_type = kIfTypeIeee80211;
  wifi.ipv4_metric = 10;
  wifi.gateways = {0x0A000001};
  wifi.unicast_addresses = {{0x0A000009, kIpDadStateDeprecated}, {0x0A00000A, 1}};
  sim::NetworkAdapter down;
  down.oper_status = 2;
  down.physical_address_length = 0;
  machine.network_adapters.push_back(wifi);
  machine.network_adapters.push_back(down);
  test::ScopedRoot root(machine);

  const AdapterListCall sizing = get_adapters_addresses(0);
  EXPECT_EQ(sizing.result, kErrorBufferOverflow);
  EXPECT_TRUE(sizing.adapters.empty());
  // One byte too few still overflows, so the size the first call reports is the smallest that
  // works.
  EXPECT_EQ(get_adapters_addresses(sizing.size - 1).result, kErrorBufferOverflow);
  const AdapterListCall fetch = get_adapters_addresses(sizing.size);
  ASSERT_EQ(fetch.result, 0u);
  // The default machine brings one adapter, so the Wi-Fi is at index 1 and the adapter that is
  // down at index 2.
  ASSERT_EQ(fetch.adapters.size(), 3u);
  const SocketAddress router{kSockaddrInLength, kAfInet, 0x0A000001};
  const NetworkAdapter expected_wifi{
      kIfOperStatusUp,
      kIfTypeIeee80211,
      10,
      6,
      {router},
      {{{kSockaddrInLength, kAfInet, 0x0A000009}, kIpDadStateDeprecated},
       {{kSockaddrInLength, kAfInet, 0x0A00000A}, 1}}};
  EXPECT_EQ(fetch.adapters[1], expected_wifi);
  EXPECT_EQ(fetch.adapters[2], (NetworkAdapter{2, kIfTypeEthernetCsmacd, 25, 0, {}, {}}));
  // Both have a gateway and a hardware address: the Wi-Fi's lower metric loses, since its one
  // address in a usable state is deprecated.
  EXPECT_EQ(lan_lookup_outcome(select_lan_ipv4_address()), "192.168.1.20");
}

TEST(LanAddressSimTest, AMachineWithoutAdaptersHasNoData) {
  sim::Machine machine = sim::default_machine();
  machine.network_adapters.clear();
  test::ScopedRoot root(machine);
  // The sizing call already answers that there is no data; the lookup turns this into an empty
  // result, not an error.
  EXPECT_EQ(get_adapters_addresses(0).result, kErrorNoData);
  EXPECT_EQ(lan_lookup_outcome(select_lan_ipv4_address()), "nothing");
}

}  // namespace
}  // namespace vorn::ui
