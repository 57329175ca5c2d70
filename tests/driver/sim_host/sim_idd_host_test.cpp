/*
 * Runs the driver inside the simulated host, with a fake topology standing for the desktop's
 * displays. SetUp creates the session section through the program's own gate, and start_device
 * then takes the driver through its callbacks until the monitors have joined the topology. From
 * there the host works on its own and hands frames back, so the tests poll its counters with
 * eventually. Failures are injected under the name of the call that should fail and must be in
 * place before the device starts.
 */
#include "driver/sim_host/sim_idd_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>

#include "driver_protocol/identities.h"
#include "support/eventually.h"
#include "support/object_scope.h"
#include "virtual_display/session_section.h"

namespace vorn::driver::sim_host {
namespace {

class FakeTopology final : public SimTopology {
 public:
  // The target id is derived from the connector, so connector 3 gets 0x103, which the tests look
  // for in the published identities.
  std::expected<MonitorArrival, NtStatus> add_monitor(const VirtualDisplayEntry& entry) override {
    std::lock_guard lock(mutex_);
    monitors[entry.connector_index] = entry;
    return MonitorArrival{{0x7700, 0}, 0x100 + entry.connector_index};
  }
  void remove_monitors(std::span<const std::uint32_t> connectors) override {
    std::lock_guard lock(mutex_);
    for (const std::uint32_t connector : connectors) monitors.erase(connector);
    ++removals;
    // Counts monitors, while removals counts calls. Two monitors leaving in one call give 2 and 1.
    removed += static_cast<int>(connectors.size());
  }
  std::optional<std::int32_t> injected_failure(std::string_view call) override {
    auto it = failures.find(std::string(call));
    if (it == failures.end()) return std::nullopt;
    return it->second;
  }
  // Returns a copy made under the lock, so a test can inspect it while the host goes on changing
  // the map.
  std::map<std::uint32_t, VirtualDisplayEntry> snapshot() {
    std::lock_guard lock(mutex_);
    return monitors;
  }

  bool desktops_changed() override {
    ++looks;
    return changing.load();
  }

  std::map<std::string, std::int32_t> failures;
  // This and the counter below are atomic because the host asks for changes while the test thread
  // reads and writes them.
  std::atomic<bool> changing{true};
  std::atomic<int> looks{0};
  int removed = 0;
  int removals = 0;  // changes of the topology that removed monitors

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, VirtualDisplayEntry> monitors;
};

class SimHost : public testing::Test {
 protected:
  void SetUp() override {
    // Host and driver refer to each other. The driver takes the host in its constructor, so the
    // other direction is set here.
    host_.set_driver(driver_);
    const std::vector<virtual_display::RequestedMonitor> list{{3, {640, 480, 500, 1}},
                                                              {0, {800, 600, 250, 1}}};
    auto gate = virtual_display::create_session_gate(list, name_);
    ASSERT_TRUE(gate.has_value()) << gate.error();
    // The gate is held by the fixture so that it lasts as long as the test that reads the section.
    gate_.emplace(std::move(*gate));
  }

  test::ObjectScope scope_;
  const std::string name_ = scope_.name("VornSimHostTest");
  std::optional<virtual_display::SessionGate> gate_;
  FakeTopology topology_;
  SimIddHost host_{topology_, core::steady_clock()};
  Driver driver_{host_, core::steady_clock(), name_};
};

TEST_F(SimHost, MonitorsJoinTheTopologyPublishTheirIdentitiesAndReceiveFrames) {
  ASSERT_EQ(host_.start_device(), kStatusSuccess);
  const auto monitors = topology_.snapshot();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors.at(3), (VirtualDisplayEntry{3, 640, 480, 500, 1}));
  auto identities = driver_protocol::read_driver_identities(name_);
  ASSERT_TRUE(identities.has_value()) << identities.error();
  EXPECT_EQ(*identities, (std::vector<driver_protocol::DriverIdentity>{{3, 0x7700, 0, 0x103},
                                                                       {0, 0x7700, 0, 0x100}}));

  EXPECT_TRUE(vorn::test::eventually([&] { return host_.frames_returned() >= 20; }))
      << "frames returned within 10 s: " << host_.frames_returned();
  EXPECT_EQ(host_.swap_chains_in_use(), 2u);

  host_.remove_device();
  EXPECT_TRUE(topology_.snapshot().empty());
  EXPECT_EQ(topology_.removed, 2);
  EXPECT_EQ(topology_.removals, 1);  // the device's monitors leave together
  // No swap chain is drained after its monitor went: every drain ended, giving its swap chain
  // back, before the removal returned.
  EXPECT_EQ(host_.swap_chains_in_use(), 0u);
}

TEST_F(SimHost, ASwapChainGetsAFrameAtItsFirstTickAndThenOnlyAfterAChange) {
  // Set before the start, so that the first frames cannot be due to a change.
  topology_.changing = false;
  ASSERT_EQ(host_.start_device(), kStatusSuccess);
  ASSERT_TRUE(test::eventually([&] { return host_.frames_returned() >= 2; }));
  // The topology is asked once a tick: twenty more looks are twenty ticks without a change.
  const int until = topology_.looks + 20;
  ASSERT_TRUE(test::eventually([&] { return topology_.looks >= until; }));
  EXPECT_EQ(host_.frames_returned(), 2u);  // one per monitor, however many ticks went by

  topology_.changing = true;
  // Further frames prove that the swap chains were still being served during the quiet ticks, so
  // the steady count above was not a stall.
  EXPECT_TRUE(test::eventually([&] { return host_.frames_returned() >= 10; }));
}

TEST_F(SimHost, AMonitorThatCannotBeCreatedLeavesTheTopologyAlone) {
  topology_.failures["IddCxMonitorCreate"] = static_cast<std::int32_t>(0xC0000001);
  // The start still succeeds, since the failed creation is not passed on as the status of the
  // device.
  ASSERT_EQ(host_.start_device(), kStatusSuccess);
  EXPECT_TRUE(topology_.snapshot().empty());
  auto identities = driver_protocol::read_driver_identities(name_);
  ASSERT_TRUE(identities.has_value());
  // The section can be read, but its records were never published, so the list is empty and not an
  // error.
  EXPECT_TRUE(identities->empty());
}

TEST_F(SimHost, AFailedDeviceAddIsReported) {
  topology_.failures["WdfDeviceCreate"] = static_cast<std::int32_t>(0xC000009A);
  // The injected status travels back unchanged through the driver's device-add callback.
  EXPECT_EQ(host_.start_device(), static_cast<NtStatus>(0xC000009A));
  EXPECT_TRUE(topology_.snapshot().empty());
}

TEST_F(SimHost, ASwapChainWithoutRenderDeviceIsGivenBackAndTheMonitorStays) {
  topology_.failures["D3D11CreateDevice"] = static_cast<std::int32_t>(0x887A0004);
  ASSERT_EQ(host_.start_device(), kStatusSuccess);
  EXPECT_EQ(topology_.snapshot().size(), 2u);
  // Given back at the assignment, so no drain ever started on them.
  EXPECT_EQ(host_.swap_chains_in_use(), 0u);
  EXPECT_EQ(host_.frames_returned(), 0u);
}

}  // namespace
}  // namespace vorn::driver::sim_host
