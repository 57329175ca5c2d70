/*
 * Checks which monitor states apply_virtual_topology accepts, waits on or refuses, and that
 * check_recovery_topology notices a changed target or virtual display. The apply tests set up the
 * fixture's fake machine and requests, call apply(), then compare the result, the progress texts
 * and the time that passed. That time comes from a manual clock, so a wait of 15 seconds costs
 * almost no real time and can be compared exactly. The recovery tests need neither machine nor
 * clock: they pass display lists straight in.
 */
#include "topology/topology_apply.h"

#include <gtest/gtest.h>

#include "display/fake_display_config.h"
#include "support/manual_clock.h"
#include "topology_test_support.h"

namespace vorn::topology {
namespace {

using config::MappingGroupRequest;
using display::Display;
using display::DisplayList;
using display::DisplayReadError;
using display::testing_support::FakeDisplayConfig;
using display::testing_support::monitor_of;
using testing_support::virtual_display;

// The mirrored "mon-a" need not be among the machine's monitors for the group to become ready;
// several tests below succeed with the virtual monitor alone.
MappingGroupRequest mirror_group(std::uint32_t id, config::VirtualMode mode = {1920, 1080, 60, 1}) {
  MappingGroupRequest request;
  request.id = id;
  request.mode = mode;
  request.route.value = config::MappingRoute::Mirror{"mon-a"};
  return request;
}

// Differs from a mirror group in its route only, so a different outcome for the same monitor comes
// from the route.
MappingGroupRequest stream_group(std::uint32_t id) {
  MappingGroupRequest request = mirror_group(id);
  request.route.value = config::MappingRoute::StreamOnly{};
  return request;
}

// Connector 0 becomes DISPLAY10 and connector 1 DISPLAY11, which keeps them apart from the
// DISPLAY1 of the physical display.
std::string device_of(std::uint32_t connector) {
  return R"(\\.\DISPLAY)" + std::to_string(connector + 10);
}

// The virtual monitor of `connector` at 1920x1080@60, placed right of the physical display.
Display monitor(std::uint32_t connector) {
  // Connector 0 starts at 2560, connector 1 at 4480 and connector 5 at 12160, so no two of them
  // overlap.
  const std::int32_t left = 2560 + 1920 * static_cast<std::int32_t>(connector);
  return virtual_display(connector, device_of(connector), {left, 0, left + 1920, 1080});
}

// The values besides size and rate are fixed, so a test can compare the mode that reached the
// change call with the whole listed one.
display::DeviceMode listed(std::uint32_t w, std::uint32_t h, std::uint32_t hz) {
  return display::DeviceMode{0, 0, w, h, 0, hz, 32, 0x5C0080};
}

class ApplyTopology : public testing::Test {
 protected:
  // `start` is taken anew for each call, so elapsed() covers the latest one. `progress` is not
  // cleared: a test that applies twice finds the texts of both calls in it.
  std::expected<VirtualTopology, TopologyError> apply() {
    const ProgressSink sink([this](std::string text) { progress.push_back(std::move(text)); });
    start = clock.now();
    return apply_virtual_topology(machine, clock, requests, sink, cancel);
  }
  core::Duration elapsed() const { return clock.elapsed_since(start); }

  FakeDisplayConfig machine;
  test::ManualClock clock;
  std::vector<MappingGroupRequest> requests{mirror_group(0)};
  std::vector<std::string> progress;
  std::atomic<bool> cancel{false};
  core::TimePoint start;
};

struct BudgetCase {
  std::size_t groups;
  std::uint32_t seconds;
};

// GoogleTest finds this by its name and argument types and prints it for the parameter instead of
// the raw bytes.
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.groups << " groups"; }

class ApplyBudget : public ApplyTopology, public testing::WithParamInterface<BudgetCase> {};

// The machine has no monitors here, so each group stays absent until the deadline. The message is
// compared by its beginning because with more groups other text may follow that of group 0.
TEST_P(ApplyBudget, MonitorsThatNeverAppearTimeOutAtTheBudget) {
  requests.clear();
  for (std::uint32_t id = 0; id < GetParam().groups; ++id) requests.push_back(mirror_group(id));
  const auto result = apply();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(topology_budget_seconds(GetParam().groups), GetParam().seconds);
  // Exact equality also shows that the last sleep does not run past the deadline.
  EXPECT_EQ(elapsed(), std::chrono::seconds(GetParam().seconds));
  const std::string reason =
      "group 0 absent requested=1920x1080@60/1 orientation=0 topology_rotation=0";
  EXPECT_EQ(result.error().kind, TopologyError::Kind::Topology);
  EXPECT_TRUE(result.error().message.starts_with("virtual displays were not ready after " +
                                                 std::to_string(GetParam().seconds) + " seconds; " +
                                                 reason))
      << result.error().message;
  // The unchanged summary went out once; the timeout text last.
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_TRUE(progress[1].starts_with("timeout after " + std::to_string(GetParam().seconds) +
                                      " seconds; " + reason));
}

// The cases lie on both sides of the point where the budget starts to grow: 8 groups still get 15
// seconds, 9 get 17, and 16 get 31, which is two more seconds for each group after the eighth.
INSTANTIATE_TEST_SUITE_P(Groups, ApplyBudget,
                         testing::Values(BudgetCase{1, 15}, BudgetCase{8, 15}, BudgetCase{9, 17},
                                         BudgetCase{16, 31}));

TEST_F(ApplyTopology, ReadyMonitorsAreReturnedInRequestOrderWithTheWholeList) {
  // The ids are in the opposite order to the monitors below, so a result sorted by connector or
  // left in machine order would fail.
  requests = {mirror_group(1), mirror_group(0)};
  machine.monitors = {
      monitor_of(testing_support::physical_display("mon-a", R"(\\.\DISPLAY1)", {0, 0, 2560, 1440})),
      monitor_of(monitor(0)), monitor_of(monitor(1))};
  const auto result = apply();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  ASSERT_EQ(result->virtual_displays.size(), 2u);
  EXPECT_EQ(result->virtual_displays[0].connector_index, 1u);
  EXPECT_EQ(result->virtual_displays[1].connector_index, 0u);
  // All groups are ready at the first look, so the call must return without sleeping.
  EXPECT_EQ(elapsed(), core::Duration::zero());
  // The whole read with details: every display, each with its streaming-host id.
  EXPECT_EQ(result->displays, display::read_displays(true, machine, clock));
  EXPECT_TRUE(std::ranges::all_of(result->displays,
                                  [](const Display& d) { return d.sunshine_id.has_value(); }));
  EXPECT_EQ(
      progress,
      std::vector<std::string>{
          R"(group 1 ready device=\\.\DISPLAY11 actual=1920x1080@60/1 rotation=0 requested=1920x1080@60/1 orientation=0 topology_rotation=0; group 0 ready device=\\.\DISPLAY10 actual=1920x1080@60/1 rotation=0 requested=1920x1080@60/1 orientation=0 topology_rotation=0)"});
}

TEST_F(ApplyTopology, WrongSizeGetsOneModeChangeAndTimesOutWhenWindowsKeepsIt) {
  Display wrong = monitor(0);
  wrong.rect.right = wrong.rect.left + 1280;
  wrong.rect.bottom = 720;
  machine.monitors = {monitor_of(wrong)};
  // The change call is accepted but the row keeps its size, so the group never becomes ready.
  machine.switch_modes = false;
  // The unwanted mode is listed first, so taking the first entry instead of the matching one would
  // show in the recorded change.
  machine.listed_modes[device_of(0)] = {listed(1280, 720, 60), listed(1920, 1080, 60)};
  const auto result = apply();
  // A single change over 15 seconds of polling: an accepted mode is not requested again while the
  // topology lags behind.
  ASSERT_EQ(machine.changes.size(), 1u);
  EXPECT_EQ(machine.changes[0].mode, (display::DeviceMode{0, 0, 1920, 1080, 0, 60, 32, 0x5C0080}));
  EXPECT_EQ(machine.changes[0].flags, display::kCdsFullscreen);
  const std::string observed =
      R"(group 0 observed device=\\.\DISPLAY10 actual=1280x720@60/1 rotation=0 requested=1920x1080@60/1 orientation=0 topology_rotation=0)";
  EXPECT_EQ(result, std::unexpected(TopologyError::topology(
                        "virtual displays were not ready after 15 seconds; " + observed)));
  // The observed text is reported once although each poll sees the same state, and it returns as
  // the reason in the timeout text.
  const std::vector<std::string> expected = {
      observed,
      R"(group 0 applying mode on device=\\.\DISPLAY10 requested=1920x1080@60/1 orientation=0 topology_rotation=0)",
      R"(group 0 mode apply accepted on device=\\.\DISPLAY10; waiting for topology)",
      "timeout after 15 seconds; " + observed,
  };
  EXPECT_EQ(progress, expected);
}

TEST_F(ApplyTopology, ModeSwitchThatLandsMakesTheGroupReady) {
  Display wrong = monitor(0);
  // Only the width is wrong: the row is 1280x1080, which is enough to need a mode change.
  wrong.rect.right = wrong.rect.left + 1280;
  machine.monitors = {monitor_of(wrong)};
  machine.listed_modes[device_of(0)] = {listed(1920, 1080, 60)};
  const auto result = apply();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(machine.changes.size(), 1u);
  // One poll interval: the first look requests the mode and the next, 100 ms later, finds the row
  // resized.
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(100));
}

TEST_F(ApplyTopology, RefusedModeFailsWithTheGroupAndTheCallsText) {
  Display wrong = monitor(0);
  wrong.rect.right = wrong.rect.left + 1280;
  machine.monitors = {monitor_of(wrong)};
  machine.listed_modes[device_of(0)] = {listed(1920, 1080, 60)};
  // The refusal ends the apply with a Mode error for group 0 instead of being waited out, and the
  // same text goes to the progress sink.
  machine.change_status[device_of(0)] = -2;
  const auto result = apply();
  const std::string text =
      R"(ChangeDisplaySettingsExW(\\.\DISPLAY10) rejected native mode 1920x1080@60 with status -2)";
  EXPECT_EQ(result, std::unexpected(TopologyError::for_group(TopologyError::Kind::Mode, 0, text)));
  EXPECT_EQ(progress.back(), R"(group 0 mode apply rejected on device=\\.\DISPLAY10: )" + text);
}

TEST_F(ApplyTopology, UnlistedModeFailsWithTheDeviceAndTheRoundedRate) {
  // 60000/1001 is about 59.94 Hz, which the error text shows as 60. The device lists no modes at
  // all, so no match can be found.
  requests = {mirror_group(0, {1920, 1080, 60000, 1001})};
  Display wrong = monitor(0);
  wrong.rect.right = wrong.rect.left + 1280;
  machine.monitors = {monitor_of(wrong)};
  const auto result = apply();
  EXPECT_EQ(result, std::unexpected(TopologyError::for_group(
                        TopologyError::Kind::Mode, 0,
                        R"(\\.\DISPLAY10 does not expose requested mode 1920x1080@60)")));
}

TEST_F(ApplyTopology, RotatedMonitorIsNotReadyEvenAtTheRightSize) {
  Display rotated = monitor(0);
  // Size and rate already match, so the rotation of 90 against the requested 0 is the only
  // difference. It still leads to one mode change, which the machine accepts without effect.
  rotated.rotation = core::Rotation::Deg90;
  machine.monitors = {monitor_of(rotated)};
  machine.switch_modes = false;
  machine.listed_modes[device_of(0)] = {listed(1920, 1080, 60)};
  const auto result = apply();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(
      result.error().message,
      R"(virtual displays were not ready after 15 seconds; group 0 observed device=\\.\DISPLAY10 actual=1920x1080@60/1 rotation=90 requested=1920x1080@60/1 orientation=0 topology_rotation=0)");
  EXPECT_EQ(machine.changes.size(), 1u);
}

TEST_F(ApplyTopology, RefreshRatiosAreComparedByCrossMultiplication) {
  requests = {mirror_group(0, {1920, 1080, 60000, 1001})};
  Display row = monitor(0);
  // 120000 * 1001 and 60000 * 2002 are both 120120000, so the two rates are equal although neither
  // their numerators nor their denominators are. No mode change may follow.
  row.refresh_numerator = 120000;
  row.refresh_denominator = 2002;
  machine.monitors = {monitor_of(row)};
  ASSERT_TRUE(apply().has_value());
  EXPECT_TRUE(machine.changes.empty());
}

TEST_F(ApplyTopology, ForeignVirtualConnectorFailsAtOnce) {
  requests = {mirror_group(0), mirror_group(1)};
  // Connector 5 belongs to no request. That ends the call at the first look, even though group 1
  // is still absent and could otherwise be waited for.
  machine.monitors = {monitor_of(monitor(0)), monitor_of(monitor(5))};
  EXPECT_EQ(apply(), std::unexpected(
                         TopologyError::topology("unexpected VORN virtual connector 5 is active")));
  EXPECT_EQ(elapsed(), core::Duration::zero());
}

TEST_F(ApplyTopology, DuplicateConnectorsAndClonedSourcesFail) {
  requests = {mirror_group(0), mirror_group(1)};
  machine.monitors = {monitor_of(monitor(0)), monitor_of(monitor(0))};
  EXPECT_EQ(apply(), std::unexpected(TopologyError::topology(
                         "more than one virtual source reported the same connector")));
  Display clone = monitor(1);
  // Connector 1 now reports the device of connector 0 in lower case, so the clone is found only if
  // device names are compared without regard to case.
  clone.device_name = R"(\\.\display10)";
  machine.monitors = {monitor_of(monitor(0)), monitor_of(clone)};
  EXPECT_EQ(apply(), std::unexpected(TopologyError::topology(
                         "virtual connectors were cloned onto one GDI source")));
}

TEST_F(ApplyTopology, StreamOnlyGroupWaitsForItsStreamingHostId) {
  requests = {mirror_group(0), stream_group(1)};
  machine.monitors = {monitor_of(monitor(0)), monitor_of(monitor(1))};
  machine.monitors[1].monitor_device_path.clear();  // unnamed yet: nothing to derive an id from
  const auto result = apply();
  EXPECT_EQ(result, std::unexpected(TopologyError::topology(
                        "virtual displays were not ready after 15 seconds; streaming monitor "
                        "identity missing: groups 1")));
  // The text appears once for the whole wait, not once per poll. It names group 1 alone: the
  // mirror group does not hold up the apply.
  EXPECT_EQ(std::count(progress.begin(), progress.end(),
                       "waiting for streaming monitor identity: groups 1"),
            1);
}

TEST_F(ApplyTopology, StreamingHostIdReadWithDetailsCompletesTheApply) {
  requests = {stream_group(3)};
  const display::testing_support::FakeMonitor named = monitor_of(monitor(3));
  machine.monitors = {named};
  machine.monitors[0].monitor_device_path.clear();
  // The id stays missing for the first two reads with details, so the apply has to keep polling
  // rather than give up. The hook holds `named` by reference and must not run after the test body
  // ends.
  machine.before_read = [&](int read) {
    if (read == 6) machine.monitors[0] = named;  // the third read with details
  };
  const auto result = apply();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Without this check two empty ids would compare equal below and the test would pass with no id
  // at all.
  ASSERT_TRUE(display::testing_support::sunshine_id_of(named).has_value());
  EXPECT_EQ(result->virtual_displays[0].sunshine_id,
            display::testing_support::sunshine_id_of(named));
}

TEST_F(ApplyTopology, UnpublishedIdentityWaitsThenTimesOutWithTheReadError) {
  machine.monitors = {monitor_of(monitor(0))};
  // A connector that is not published yet makes the read itself fail, but with an error that is
  // retried until the budget is spent.
  machine.monitors[0].published_connector.reset();
  const auto pending = DisplayReadError::identity_pending(
      "driver has not published the Windows target identity: adapter=00000000:0000a1b2 "
      "target=0");
  const auto result = apply();
  EXPECT_EQ(result,
            std::unexpected(TopologyError::topology(
                "display identity did not become ready before timeout: " + pending.message())));
  EXPECT_EQ(elapsed(), std::chrono::seconds(15));
  // The unchanged error is reported once, and this timeout adds no progress text of its own.
  EXPECT_EQ(progress, std::vector<std::string>{"waiting for driver connector identity: " +
                                               pending.message()});
}

TEST_F(ApplyTopology, OtherReadFailuresEndTheCallAtOnce) {
  // Unlike a pending identity, a failed query is not retried; its status ends up in the error
  // text.
  machine.query_status = 5;
  EXPECT_EQ(apply(), std::unexpected(
                         TopologyError::topology("QueryDisplayConfig failed with Win32 error 5")));
}

TEST_F(ApplyTopology, CancelFlagEndsTheWaitBeforeTheDeadline) {
  machine.before_read = [this](int read) {
    // Each poll reads once here and polls are 100 ms apart, so read 20 falls at 19 * 100 = 1900
    // ms. The flag is noticed after that read, before another sleep.
    if (read == 20) cancel = true;
  };
  EXPECT_EQ(apply(), std::unexpected(TopologyError::cancelled()));
  EXPECT_EQ(elapsed(), std::chrono::milliseconds(1900));
}

TEST(RecoveryTopology, UnchangedDisplaysReturnTheFreshList) {
  const Display target =
      testing_support::physical_display("mon-a", R"(\\.\DISPLAY1)", {0, 0, 2560, 1440});
  const Display virt = monitor(2);
  Display fresh_target = target;
  fresh_target.primary = false;  // not compared
  // Ids are compared without regard to case, so this still counts as the same monitor.
  fresh_target.id = "MON-A";
  const DisplayList fresh{fresh_target, virt};
  EXPECT_EQ(check_recovery_topology(fresh, target, virt, 2), fresh);

  Display moved = target;
  // Same 2560x1440 size, shifted 100 to the right: a move alone counts as a change.
  moved.rect = {100, 0, 2660, 1440};
  TopologyError changed =
      TopologyError::for_group(TopologyError::Kind::Recovery, 2,
                               "display topology changed before first frame could be committed");
  // The caller may try again after a change of topology, so the expected error carries this flag;
  // the read failure at the end is expected as for_group makes it.
  changed.retryable = true;
  EXPECT_EQ(check_recovery_topology(DisplayList{moved, virt}, target, virt, 2),
            std::unexpected(changed));
  // The virtual display must be found exactly once; listed twice, it counts as a change too.
  EXPECT_EQ(check_recovery_topology(DisplayList{target, virt, virt}, target, virt, 2),
            std::unexpected(changed));
  // A failed read is passed on with its own text, wrapped as a Recovery error of the group.
  EXPECT_EQ(
      check_recovery_topology(std::unexpected(DisplayReadError::failure("gone")), target, virt, 2),
      std::unexpected(TopologyError::for_group(TopologyError::Kind::Recovery, 2, "gone")));
}

}  // namespace
}  // namespace vorn::topology
