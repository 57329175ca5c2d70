/*
 * Checks the LAN address lookup on hand-built adapter records, one stage at a time. Small builders
 * make adapters that differ from a plain wired one in a single fact; these go through
 * collect_lan_candidates and choose_lan_candidate to show which address wins. A scripted seam then
 * stands in for the system call to show how the list is sized, fetched and retried, and the last
 * test covers the text shown for each kind of result.
 */
#include "ui/lan_address.h"

#include <gtest/gtest.h>

#include <deque>
#include <string_view>

#include "core/ipv4_text.h"
#include "platform/system_error.h"
#include "support/diagnostics_capture.h"
#include "ui/lan_lookup_outcome.h"

namespace vorn::ui {
namespace {

// Packs the first part into the highest byte, so comparing two results as numbers orders them as
// addresses: ip(192, 168, 1, 20) is 0xC0A80114 and lies above ip(10, 0, 0, 9). The parts are
// unsigned 32-bit values because shifting 192 by 24 would not fit a signed int.
constexpr Ipv4Address ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

SocketAddress in4(Ipv4Address address) { return {kSockaddrInLength, kAfInet, address}; }

UnicastAddress preferred(Ipv4Address address) { return {in4(address), kIpDadStatePreferred}; }
UnicastAddress deprecated(Ipv4Address address) { return {in4(address), kIpDadStateDeprecated}; }

// An Ethernet adapter that is up, with a hardware address, metric 25 and the router at .1.
NetworkAdapter wired(std::vector<UnicastAddress> addresses, std::uint32_t metric = 25) {
  NetworkAdapter adapter;
  adapter.oper_status = kIfOperStatusUp;
  adapter.if_type = kIfTypeEthernetCsmacd;
  adapter.ipv4_metric = metric;
  adapter.physical_address_length = 6;
  adapter.gateways = {in4(ip(192, 168, 1, 1))};
  adapter.unicast_addresses = std::move(addresses);
  return adapter;
}

// Takes the adapter by value, so the caller's record stays as it was and the calls can be nested
// inside a case table.
NetworkAdapter with_type(NetworkAdapter adapter, std::uint32_t if_type) {
  adapter.if_type = if_type;
  return adapter;
}

NetworkAdapter without_gateway(NetworkAdapter adapter) {
  adapter.gateways.clear();
  return adapter;
}

TEST(LanAddressTest, UsableAddressesLeaveOutTheReservedRanges) {
  const struct {
    Ipv4Address address;
    bool usable;
  } cases[] = {
      {ip(0, 0, 0, 0), false},         {ip(127, 0, 0, 1), false},     {ip(127, 255, 0, 9), false},
      {ip(255, 255, 255, 255), false}, {ip(169, 254, 3, 4), false},   {ip(224, 0, 0, 1), false},
      {ip(239, 255, 255, 250), false}, {ip(169, 253, 0, 1), true},    {ip(169, 255, 0, 1), true},
      {ip(223, 1, 2, 3), true},        {ip(240, 0, 0, 1), true},      {ip(10, 0, 0, 9), true},
      {ip(192, 168, 1, 20), true},     {ip(126, 255, 255, 255), true}};
  for (const auto& c : cases)
    EXPECT_EQ(is_usable_ipv4(c.address), c.usable) << core::dotted_ipv4(c.address);
}

struct SelectionCase {
  std::string_view name;
  std::vector<NetworkAdapter> adapters;
  std::optional<Ipv4Address> chosen;
};

// The cases put one fact against another to pin their order. A gateway, a hardware address, a
// known adapter type and a preferred state each outweigh the metric, a gateway also outweighs the
// preferred state, and the lower address decides once the metrics are equal too.
TEST(LanAddressTest, TheSmallestKeyWinsAndTheEarliestOfEqualOnes) {
  NetworkAdapter wifi = with_type(wired({preferred(ip(192, 168, 1, 30))}, 35), kIfTypeIeee80211);
  // Metric 1 and a low address would make this adapter, and the next four, win over the others if
  // the fact that spoils it were ignored.
  NetworkAdapter down = wired({preferred(ip(10, 0, 0, 2))}, 1);
  down.oper_status = 2;
  NetworkAdapter no_hardware = wired({preferred(ip(10, 0, 0, 3))}, 1);
  no_hardware.physical_address_length = 0;
  NetworkAdapter link_local_gateway = wired({preferred(ip(10, 0, 0, 4))}, 1);
  link_local_gateway.gateways = {in4(ip(169, 254, 0, 1))};
  NetworkAdapter short_gateway = wired({preferred(ip(10, 0, 0, 5))}, 1);
  // The length of 8 is too short for an IPv4 socket address, so the gateway doesn't count although
  // its family and address look right. The next adapter has the opposite defect: enough length,
  // but a family other than kAfInet.
  short_gateway.gateways = {{8, kAfInet, ip(10, 0, 0, 1)}};
  NetworkAdapter other_family_gateway = wired({preferred(ip(10, 0, 0, 6))}, 1);
  other_family_gateway.gateways = {{28, 23, ip(10, 0, 0, 1)}};
  // States 1 and 2 are neither preferred nor deprecated, so this adapter yields no candidate even
  // though it is up and has a gateway.
  NetworkAdapter tentative = wired({{in4(ip(10, 0, 0, 7)), 1}, {in4(ip(10, 0, 0, 8)), 2}});
  NetworkAdapter odd_addresses = wired({{{8, kAfInet, ip(10, 0, 0, 7)}, kIpDadStatePreferred},
                                        {{16, 23, ip(10, 0, 0, 8)}, kIpDadStatePreferred}});
  const Ipv4Address wired_address = ip(192, 168, 1, 20);
  const NetworkAdapter lan = wired({preferred(wired_address)});

  const SelectionCase cases[] = {
      {"no adapters", {}, std::nullopt},
      {"only loopback and link-local addresses",
       {wired({preferred(ip(127, 0, 0, 1)), preferred(ip(169, 254, 7, 7))}),
        with_type(wired({preferred(ip(127, 0, 0, 1))}), kIfTypeSoftwareLoopback)},
       std::nullopt},
      {"the lower metric of wired and Wi-Fi", {wifi, lan}, wired_address},
      {"the lower metric, Wi-Fi first",
       {with_type(wired({preferred(ip(192, 168, 1, 30))}, 10), kIfTypeIeee80211), lan},
       ip(192, 168, 1, 30)},
      {"at equal metric the lower address",
       {wired({preferred(ip(192, 168, 0, 2))}),
        with_type(wired({preferred(ip(10, 0, 0, 9))}), kIfTypeIeee80211)},
       ip(10, 0, 0, 9)},
      {"any gateway before a lower metric without one",
       {without_gateway(wired({preferred(ip(10, 0, 0, 1))}, 1)), wifi},
       ip(192, 168, 1, 30)},
      {"a gateway that is no usable IPv4 address is none",
       {link_local_gateway, short_gateway, other_family_gateway, wifi},
       ip(192, 168, 1, 30)},
      {"an adapter that is down never counts", {down, lan}, wired_address},
      {"only an adapter that is down", {down}, std::nullopt},
      {"dial-up, loopback, virtual and tunnel adapters never count",
       {with_type(wired({preferred(ip(10, 0, 0, 1))}, 1), kIfTypePpp),
        with_type(wired({preferred(ip(10, 0, 0, 2))}, 1), kIfTypeSoftwareLoopback),
        with_type(wired({preferred(ip(10, 0, 0, 3))}, 1), kIfTypePropVirtual),
        with_type(wired({preferred(ip(10, 0, 0, 4))}, 1), kIfTypeTunnel),
        without_gateway(wired({preferred(ip(172, 16, 0, 9))}))},
       ip(172, 16, 0, 9)},
      {"a hardware address before a lower metric", {no_hardware, lan}, wired_address},
      {"a known kind of adapter before a lower metric",
       {with_type(wired({preferred(ip(10, 0, 0, 1))}, 1), 1), lan},
       wired_address},
      {"every known kind counts as one",
       {with_type(wired({preferred(ip(10, 0, 0, 9))}), kIfTypeWwanPp2),
        with_type(wired({preferred(ip(10, 0, 0, 8))}), kIfTypeGigabitEthernet),
        with_type(wired({preferred(ip(10, 0, 0, 7))}), kIfTypeFastEtherFx)},
       ip(10, 0, 0, 7)},
      {"a preferred address before an equal deprecated one",
       {wired({deprecated(ip(10, 0, 0, 1)), preferred(ip(10, 0, 0, 2))})},
       ip(10, 0, 0, 2)},
      {"a deprecated address when nothing else is equal",
       {wired({deprecated(ip(10, 0, 0, 1))}), without_gateway(wired({preferred(ip(10, 0, 0, 2))}))},
       ip(10, 0, 0, 1)},
      {"deprecation before the metric",
       {wired({deprecated(ip(10, 0, 0, 1))}, 1), wired({preferred(ip(10, 0, 0, 2))}, 50)},
       ip(10, 0, 0, 2)},
      {"tentative and duplicate addresses are left out", {tentative}, std::nullopt},
      {"short and foreign socket addresses are left out", {odd_addresses}, std::nullopt},
  };
  for (const SelectionCase& c : cases) {
    // Both stages run together here, so a case can fail because a candidate was wrongly collected
    // or because the wrong one was chosen.
    const auto chosen = choose_lan_candidate(collect_lan_candidates(c.adapters));
    EXPECT_EQ(chosen, c.chosen) << c.name << ": "
                                << (chosen ? core::dotted_ipv4(*chosen) : "nothing");
  }
}

TEST(LanAddressTest, CandidatesCarryTheirAdapterFactsInAdapterOrder) {
  NetworkAdapter first = wired({preferred(ip(10, 0, 0, 2)), deprecated(ip(10, 0, 0, 1))}, 7);
  NetworkAdapter second = without_gateway(with_type(wired({preferred(ip(10, 1, 0, 1))}), 71));
  second.physical_address_length = 0;
  const std::vector<LanCandidate> expected = {
      {ip(10, 0, 0, 2), kIfTypeEthernetCsmacd, 7, false, true, true},
      {ip(10, 0, 0, 1), kIfTypeEthernetCsmacd, 7, true, true, true},
      {ip(10, 1, 0, 1), kIfTypeIeee80211, 25, false, false, false}};
  EXPECT_EQ(collect_lan_candidates({first, second}), expected);
}

// A GetAdaptersAddresses that answers from a script and keeps the buffer sizes it was given.
struct ScriptedCalls {
  // Handed out from the front, one per call; whatever is left over shows up as a sizes list that
  // is too short.
  std::deque<AdapterListCall> answers;
  std::vector<std::uint32_t> sizes;

  AdapterListSeam seam() {
    // The lambda holds a pointer to this object, so the ScriptedCalls must outlive the seam and
    // must not be moved while it is in use.
    return [this](std::uint32_t size) {
      sizes.push_back(size);
      if (answers.empty()) {
        // ADD_FAILURE records the failure and goes on, which is needed here because a fatal
        // assertion can't be used in a lambda that returns a value. The no-data answer then ends
        // the lookup instead of leaving it to loop.
        ADD_FAILURE() << "a call past the script";
        return AdapterListCall{kErrorNoData, 0, {}};
      }
      AdapterListCall next = std::move(answers.front());
      answers.pop_front();
      return next;
    };
  }
};

struct SizingCase {
  std::string_view name;
  std::vector<AdapterListCall> answers;
  // The buffer sizes the lookup must ask for, in order. Their number is also the number of calls
  // allowed.
  std::vector<std::uint32_t> sizes;
  std::string outcome;
};

// The first call passes 0 to learn the size, the second fetches with it, and one overflow of that
// fetch is answered by a last fetch with the newly reported size. In "grown once" the sizes are
// therefore 0, 448 and 1408; in "grown twice" the reported 2368 is never asked for and the lookup
// gives up.
TEST(LanAddressTest, TheListIsSizedFetchedAndReadOnceMoreWhenItGrew) {
  const std::vector<NetworkAdapter> lan = {wired({preferred(ip(192, 168, 1, 20))})};
  const std::vector<NetworkAdapter> grown = {wired({preferred(ip(192, 168, 1, 20))}),
                                             wired({preferred(ip(10, 0, 0, 9))})};
  const std::string denied = platform::SystemError::win32(5).to_display();
  const std::string no_memory = platform::SystemError::win32(8).to_display();
  const SizingCase cases[] = {
      {"no data", {{kErrorNoData, 0, {}}}, {0}, "nothing"},
      {"a success that needs no room", {{0, 0, {}}}, {0}, "nothing"},
      {"a sizing call that succeeds with a size",
       {{0, 448, {}}},
       {0},
       "error: Couldn’t size the network adapter list: " +
           platform::SystemError::win32(0).to_display()},
      {"an unexpected code of the sizing call",
       {{5, 0, {}}},
       {0},
       "error: Couldn’t size the network adapter list: " + denied},
      {"sized and fetched",
       {{kErrorBufferOverflow, 960, {}}, {0, 960, lan}},
       {0, 960},
       "192.168.1.20"},
      {"fetched adapters without an address",
       {{kErrorBufferOverflow, 448, {}}, {0, 448, {without_gateway(wired({}))}}},
       {0, 448},
       "nothing"},
      {"gone before the fetch",
       {{kErrorBufferOverflow, 448, {}}, {kErrorNoData, 0, {}}},
       {0, 448},
       "nothing"},
      {"an unexpected code of the fetch",
       {{kErrorBufferOverflow, 448, {}}, {8, 448, {}}},
       {0, 448},
       "error: Couldn’t enumerate network adapters: " + no_memory},
      {"grown once",
       {{kErrorBufferOverflow, 448, {}}, {kErrorBufferOverflow, 1408, {}}, {0, 1408, grown}},
       {0, 448, 1408},
       "10.0.0.9"},
      {"grown once, then gone",
       {{kErrorBufferOverflow, 448, {}}, {kErrorBufferOverflow, 1408, {}}, {kErrorNoData, 0, {}}},
       {0, 448, 1408},
       "nothing"},
      {"grown twice",
       {{kErrorBufferOverflow, 448, {}},
        {kErrorBufferOverflow, 1408, {}},
        {kErrorBufferOverflow, 2368, {}}},
       {0, 448, 1408},
       "error: The network adapter list changed repeatedly while it was being read"},
      {"grown once, then an unexpected code",
       {{kErrorBufferOverflow, 448, {}}, {kErrorBufferOverflow, 1408, {}}, {5, 1408, {}}},
       {0, 448, 1408},
       "error: Couldn’t enumerate network adapters: " + denied},
  };
  for (const SizingCase& c : cases) {
    ScriptedCalls calls{{c.answers.begin(), c.answers.end()}, {}};
    EXPECT_EQ(lan_lookup_outcome(select_lan_ipv4_address(calls.seam())), c.outcome) << c.name;
    EXPECT_EQ(calls.sizes, c.sizes) << c.name;
  }
}

TEST(LanAddressTest, TheEndpointTextIsTheAddressOrDashesAndAFailureIsLogged) {
  vorn::test::DiagnosticsCapture capture;
  EXPECT_EQ(lan_endpoint_text_of(ip(192, 168, 1, 20)), "192.168.1.20");
  EXPECT_EQ(lan_endpoint_text_of(ip(10, 0, 0, 9)), "10.0.0.9");
  EXPECT_EQ(lan_endpoint_text_of(ip(255, 0, 100, 7)), "255.0.100.7");
  EXPECT_EQ(lan_endpoint_text_of(std::optional<Ipv4Address>()), "--");
  // Neither an address nor the lack of one is logged, so the single record counted below can only
  // come from the failure.
  EXPECT_TRUE(capture.records("ui", "lan-ip").empty());

  const std::string error = "The network adapter list changed repeatedly while it was being read";
  // On screen a failed lookup looks the same as one that found no address; the log record is what
  // tells them apart.
  EXPECT_EQ(lan_endpoint_text_of(std::unexpected(error)), "--");
  const auto records = capture.records("ui", "lan-ip");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, diagnostics::Level::Warn);
  EXPECT_EQ(records[0].message, error);
}

}  // namespace
}  // namespace vorn::ui
