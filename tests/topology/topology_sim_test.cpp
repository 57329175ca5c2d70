// The restore and mode changes against the simulated machine's GDI and display-configuration
// calls (Linux build only).

#include <gtest/gtest.h>

#include "sim/live_state.h"
#include "support/eventually.h"
#include "support/scoped_root.h"
#include "topology/display_modes.h"
#include "topology/topology_apply.h"
#include "topology/topology_restore.h"
#include "topology_test_support.h"
#include "virtual_display/session_section.h"
#include "virtual_display/software_device.h"

namespace vorn::topology {
namespace {

using display::DisplayList;
using display::DisplayReadError;
using testing_support::LogLines;

// Takes two records of the untouched machine: the display list that the restore receives, and the
// complete simulator state. A test disturbs the machine with change(), calls restore(), and
// compares the state with original, which also reveals side effects that the log does not mention.
class SimulatedRestore : public testing::Test {
 protected:
  // Both records must be taken before a test edits the machine. The saved list comes from the real
  // display reader, so its ids and rates have the form the restore will meet again.
  void SetUp() override {
    auto displays = display::read_displays(true);
    ASSERT_TRUE(displays.has_value());
    saved = *displays;
    original = machine();
  }

  // Reads the state afresh on each call, so a copy kept by a test does not follow later changes.
  static sim::Machine machine() { return sim::read_machine().value(); }
  // The edit itself cannot fail, so a failed assertion means that the simulator state could not be
  // read or written. ASSERT leaves only this helper; the calling test continues but counts as
  // failed.
  static void change(const std::function<void(sim::Machine&)>& edit) {
    ASSERT_TRUE(sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
                  edit(m);
                  return {};
                }).has_value());
  }
  // Uses the system configuration and the steady clock in place of fakes, so waits in the restore
  // take real time.
  std::expected<void, DisplayReadError> restore() {
    const TopologyLog sink = log.sink();
    return restore_topology(display::system_display_config(), core::steady_clock(), sink, saved);
  }
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const std::string& line : log.lines())
      if (!line.starts_with("restore saved:") && !line.starts_with("restore current:") &&
          !line.starts_with("restore final readback:"))
        out.push_back(line);
    return out;
  }
  // The simulator keeps staged but unapplied settings as knobs whose names start with "staged.",
  // so one leftover entry is enough to answer false.
  bool nothing_staged() const {
    // The loop binds to a member of the returned temporary, which keeps the whole Machine alive
    // until the loop ends.
    for (const auto& [name, value] : machine().knobs)
      if (name.starts_with("staged.")) return false;
    return true;
  }

  // Declared first, so it exists before the other members and is destroyed after them.
  test::ScopedRoot root;  // the default machine: the desk monitor, the laptop panel right of it
  DisplayList saved;
  sim::Machine original;
  LogLines log;
};

TEST_F(SimulatedRestore, UnchangedDesktopTakesTheNoOpBranch) {
  ASSERT_TRUE(restore().has_value());
  EXPECT_EQ(actions(),
            (std::vector<std::string>{"branch=no-op matched physical displays already restored",
                                      "restore result=Ok(())"}));
  EXPECT_EQ(machine(), original);
}

TEST_F(SimulatedRestore, ExchangedPositionsAreWrittenBackThroughSetDisplayConfig) {
  change([](sim::Machine& m) {
    // The laptop panel is 2880 wide, so the desk monitor starts at 2880 once the panel has moved
    // to 0.
    m.monitors[0].x = 2880;
    m.monitors[1].x = 0;
  });
  ASSERT_TRUE(restore().has_value());
  // The log prints the device path as the display id, so the expected lines take it from the
  // recorded machine.
  const std::string desk = original.monitors[0].device_path;
  const std::string laptop = original.monitors[1].device_path;
  const std::vector<std::string> expected = {
      "branch=CCD position-only",
      "GetDisplayConfigBufferSizes flags=0x2 status=0 paths=2 modes=4",
      "QueryDisplayConfig flags=0x2 status=0 paths=2 modes=4",
      R"(CCD source device=\\.\DISPLAY1 id=)" + desk +
          " source_index=0 position=(2880, 0) -> (0, 0)",
      R"(CCD source device=\\.\DISPLAY2 id=)" + laptop +
          " source_index=2 position=(0, 0) -> (2560, 0)",
      "SetDisplayConfig flags=0x2a0 status=0 paths=2 modes=4",
      "restore result=Ok(())",
  };
  EXPECT_EQ(actions(), expected);
  // Full equality shows that modes and knobs were left alone while the positions came back.
  EXPECT_EQ(machine(), original);
}

// The desk monitor only moves, while the laptop panel needs its rate back. One changed mode is
// enough to send both through GDI staging, with the desk monitor staged as position only.
TEST_F(SimulatedRestore, ChangedModeIsStagedWithTheMovedDisplayAndAppliedOnce) {
  change([](sim::Machine& m) {
    m.monitors[0].y = 100;                           // no display at (0, 0): none is primary
    m.monitors[1].current = m.monitors[1].modes[1];  // 60 Hz instead of 120
  });
  ASSERT_TRUE(restore().has_value());
  const std::vector<std::string> expected = {
      "branch=GDI mode-change",
      R"(GDI stage device=\\.\DISPLAY1 id=)" + original.monitors[0].device_path +
          " flags=0x10000011 fields=0x20 position=(0, 0) mode=2560x1440@60 bpp=32 "
          "position_only=true",
      R"(ChangeDisplaySettingsExW stage device=\\.\DISPLAY1 flags=0x10000011 status=0)",
      R"(GDI stage device=\\.\DISPLAY2 id=)" + original.monitors[1].device_path +
          " flags=0x10000001 fields=0x5c00a0 position=(2560, 0) mode=2880x1800@120 bpp=32 "
          "position_only=false",
      R"(ChangeDisplaySettingsExW stage device=\\.\DISPLAY2 flags=0x10000001 status=0)",
      "ChangeDisplaySettingsExW apply flags=0x0 status=0",
      "restore result=Ok(())",
  };
  EXPECT_EQ(actions(), expected);
  // Staged settings live in the knobs, so this equality also shows that the apply used them up.
  EXPECT_EQ(machine(), original);
}

TEST_F(SimulatedRestore, UnpluggedDisplayIsSkipped) {
  // The entry stays in the machine's list; only the flag makes it absent for the restore.
  change([](sim::Machine& m) { m.monitors[1].plugged = false; });
  ASSERT_TRUE(restore().has_value());
  const std::string laptop = original.monitors[1].device_path;
  EXPECT_EQ(
      actions(),
      (std::vector<std::string>{
          R"(missing saved physical display: device=\\.\DISPLAY2 id=)" + laptop +
              "; existing restore policy skips absent displays",
          "branch=no-op matched physical displays already restored", "restore result=Ok(())",
          R"(final readback missing saved physical display: device=\\.\DISPLAY2 id=)" + laptop}));
}

TEST_F(SimulatedRestore, RefusedStagingLeavesNothingStaged) {
  change([](sim::Machine& m) {
    m.monitors[1].current = m.monitors[1].modes[1];
    m.knobs["fail.ChangeDisplaySettingsExW"] = -1;
    // Just the first call fails, so any later cleanup call would go through. The error names
    // DISPLAY2, which shows that the unchanged desk monitor was not staged before it; otherwise
    // DISPLAY1 would have met the failure.
    m.knobs["fail.ChangeDisplaySettingsExW.times"] = 1;
  });
  const sim::Machine before = machine();
  const auto result = restore();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message().starts_with(
      R"(could not stage saved topology for \\.\DISPLAY2: status -1; saved=)"))
      << result.error().message();
  EXPECT_TRUE(nothing_staged());
  sim::Machine after = machine();
  after.knobs = before.knobs;  // the spent failure knobs are gone
  EXPECT_EQ(after, before);
}

TEST_F(SimulatedRestore, PanelThatNoLongerListsTheSavedModeFailsBeforeStaging) {
  change([](sim::Machine& m) {
    // Moving the desk monitor as well gives the restore something it could stage, so an early
    // staging would show up below.
    m.monitors[0].y = 100;
    m.monitors[1].modes.erase(m.monitors[1].modes.begin());  // 120 Hz is gone
    // After the erase the former second mode, 60 Hz, is at index 0. The current mode must be one
    // the panel still lists.
    m.monitors[1].current = m.monitors[1].modes[0];
  });
  const sim::Machine before = machine();
  EXPECT_EQ(restore(), std::unexpected(DisplayReadError::failure(
                           R"(\\.\DISPLAY2 no longer exposes saved mode 2880x1800@120)")));
  EXPECT_TRUE(nothing_staged());
  EXPECT_EQ(machine(), before);
}

// The parameter is true when GDI lists refresh rates truncated.
class SimulatedFractionalRate : public SimulatedRestore,
                                public testing::WithParamInterface<bool> {};

// The desk monitor runs at 59.951 Hz: listed as 60 by some drivers and as 59 by others.
TEST_P(SimulatedFractionalRate, SavedRateIsFoundRoundedOrTruncated) {
  change([](sim::Machine& m) {
    // Leaving the saved mode forces a lookup: 59.951 must be found as 60 when rounded and as 59
    // when truncated.
    m.monitors[0].current = m.monitors[0].modes[1];  // 1920x1080
    if (GetParam()) m.knobs["gdi.truncated_refresh"] = 1;
  });
  ASSERT_TRUE(restore().has_value()) << log.lines().back();
  sim::Machine after = machine();
  // The truncation knob is still set and would be the one expected difference.
  after.knobs = original.knobs;
  EXPECT_EQ(after, original);
}

// GoogleTest puts this in the test name, so it must be unique per parameter and free of spaces and
// punctuation.
std::string listing_name(const testing::TestParamInfo<bool>& case_info) {
  return case_info.param ? "truncated" : "rounded";
}

INSTANTIATE_TEST_SUITE_P(Listings, SimulatedFractionalRate, testing::Values(false, true),
                         listing_name);

class SimulatedModeChange : public SimulatedRestore {};

TEST_F(SimulatedModeChange, NativeModeTakesEffectAtOnceOrAfterTheConfiguredDelay) {
  const config::VirtualMode mode{1920, 1080, 60, 1};
  ASSERT_TRUE(apply_native_mode(saved[0], mode).has_value());
  EXPECT_EQ(machine().monitors[0].current, original.monitors[0].modes[1]);

  change([](sim::Machine& m) { m.knobs["gdi.mode_delay_ms"] = 50; });
  ASSERT_TRUE(apply_native_mode(saved[0], {1280, 720, 60, 1}).has_value());
  // This reading has to fall within the 50 ms delay. It shows that apply_native_mode returns once
  // the call is accepted, without waiting for the new mode.
  EXPECT_EQ(machine().monitors[0].current, original.monitors[0].modes[1]);
  (void)vorn::test::eventually(
      [&] { return machine().monitors[0].current == original.monitors[0].modes[2]; });
  // The result of the wait is ignored because this check repeats its condition and prints both
  // modes on a mismatch.
  EXPECT_EQ(machine().monitors[0].current, original.monitors[0].modes[2]) << "10 s after the call";
}

// Covers two refusals: a mode missing from the list, caught by the lookup, and a listed mode that
// the call itself rejects.
TEST_F(SimulatedModeChange, UnlistedModeIsRefusedBeforeAnyChange) {
  EXPECT_EQ(
      apply_native_mode(saved[0], {1000, 1000, 60, 1}),
      std::unexpected(std::string(R"(\\.\DISPLAY1 does not expose requested mode 1000x1000@60)")));
  // Without a ".times" knob the failure is not limited to one call.
  change([](sim::Machine& m) { m.knobs["fail.ChangeDisplaySettingsExW"] = -2; });
  EXPECT_EQ(
      apply_native_mode(saved[0], {1920, 1080, 60, 1}),
      std::unexpected(std::string(
          R"(ChangeDisplaySettingsExW(\\.\DISPLAY1) rejected native mode 1920x1080@60 with status -2)")));
  EXPECT_EQ(machine().monitors[0].current, original.monitors[0].current);
}

// The whole road on the simulated machine: the session gate, the device whose driver host adds
// the virtual monitor and publishes its identity, and Windows showing it in another mode first,
// which the apply switches; the switch lands a moment after the call reports success.
TEST(SimulatedApply, WaitsForTheMonitorAndSwitchesItsMode) {
  test::ScopedRoot root;
  const virtual_display::RequestedMonitor monitors[] = {{0, {1280, 720, 60, 1}}};
  auto gate = virtual_display::create_session_gate(monitors);
  ASSERT_TRUE(gate.has_value()) << gate.error();
  std::atomic<bool> cancel{false};
  // Locals are destroyed in reverse order, so the device goes first, then the gate, then the
  // simulated root.
  auto device = virtual_display::create_virtual_display(cancel, core::steady_clock(),
                                                        virtual_display::system_software_device());
  ASSERT_TRUE(device.has_value()) << device.error().to_display();

  // Once the virtual monitor is there, Windows shows it in another mode.
  bool switched = false;
  bool modified = true;
  (void)vorn::test::eventually([&] {
    // Runs on each poll; until the monitor appears, the edit finds no match and changes nothing.
    modified = sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
                 for (sim::Monitor& monitor : m.monitors) {
                   if (monitor.name != "vorn-virtual-0") continue;
                   monitor.modes.push_back({1024, 768, 60, 1});
                   monitor.current = monitor.modes.back();
                   // Set only now, so that the switch made by the apply lands 200 ms after its
                   // call.
                   m.knobs["gdi.mode_delay_ms"] = 200;
                   switched = true;
                 }
                 return {};
               }).has_value();
    // A failed edit ends the polling at once, and the first assertion below then reports it
    // instead of a timeout.
    return !modified || switched;
  });
  ASSERT_TRUE(modified);
  ASSERT_TRUE(switched) << "the virtual monitor did not arrive within 10 s";

  config::MappingGroupRequest request;
  request.mode = {1280, 720, 60, 1};
  request.route.value = config::MappingRoute::Mirror{"desk"};
  std::vector<std::string> progress;
  const ProgressSink sink([&](std::string text) { progress.push_back(std::move(text)); });
  const std::vector<config::MappingGroupRequest> requests{request};
  const auto result = apply_virtual_topology(requests, sink, cancel);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  ASSERT_EQ(result->virtual_displays.size(), 1u);
  const display::Display& shown = result->virtual_displays[0];
  EXPECT_EQ(shown.id, "vorn:connector:0");
  // 1280 and not 1024: the apply returned only after the delayed switch was visible.
  EXPECT_EQ(shown.rect.right - shown.rect.left, 1280);
  // The desk monitor, the laptop panel and the virtual monitor.
  EXPECT_EQ(result->displays.size(), 3u);
  const std::string accepted =
      "group 0 mode apply accepted on device=" + shown.device_name + "; waiting for topology";
  // Exactly one acceptance, so the mode was not applied again while the switch was still pending.
  EXPECT_EQ(std::count(progress.begin(), progress.end(), accepted), 1)
      << ::testing::PrintToString(progress);
}

}  // namespace
}  // namespace vorn::topology
