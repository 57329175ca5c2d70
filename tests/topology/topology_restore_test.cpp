/*
 * Drives restore_topology against an in-memory display setup and checks its log lines, the display
 * calls it issued and the error it returned. A test arranges the current monitors in machine, may
 * replace saved, then calls restore(), and only afterwards reads the log and the recorded calls.
 * The cases follow three courses: nothing to do, a pure position change written through
 * SetDisplayConfig, and a mode change staged display by display and then applied once. Refusals
 * and writes without effect are set up through switches on the fake.
 */
#include "topology/topology_restore.h"

#include <gtest/gtest.h>

#include "display/fake_display_config.h"
#include "support/manual_clock.h"
#include "topology_test_support.h"

namespace vorn::topology {
namespace {

using display::Display;
using display::DisplayList;
using display::DisplayReadError;
using display::testing_support::FakeDisplayConfig;
using display::testing_support::monitor_of;
using testing_support::LogLines;
using testing_support::physical_display;

constexpr const char* kLeftDevice = R"(\\.\DISPLAY1)";
constexpr const char* kRightDevice = R"(\\.\DISPLAY2)";

// Sits at the origin, which makes physical_display mark it primary.
Display saved_left() { return physical_display("mon-a", kLeftDevice, {0, 0, 2560, 1440}); }
// Begins at x=2560, where the left display ends, and is 5440 - 2560 = 2880 wide.
Display saved_right() {
  return physical_display("mon-b", kRightDevice, {2560, 0, 5440, 1800}, 120, 1);
}

// Callers give the orientation last, though it comes before the rate in DeviceMode. The fixed 32
// and 0x5C00A0 reappear as bpp=32 and fields=0x5c00a0 in the expected log lines.
display::DeviceMode gdi_mode(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                             std::uint32_t hz, std::uint32_t orientation = 0) {
  return display::DeviceMode{x, y, w, h, orientation, hz, 32, 0x5C00A0};
}

// GoogleTest builds a new fixture for each test, so edits to machine and saved do not carry over.
class RestoreTopology : public testing::Test {
 protected:
  std::expected<void, DisplayReadError> restore() {
    const TopologyLog sink = log.sink();
    return restore_topology(machine, clock, sink, saved);
  }

  // The lines between the snapshots: what the restore decided and did.
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const std::string& line : log.lines()) {
      // The line "final readback missing saved physical display" has no leading "restore", so it
      // passes this filter and the unplugged test can see it.
      if (line.starts_with("restore saved:") || line.starts_with("restore current:") ||
          line.starts_with("restore final readback:"))
        continue;
      out.push_back(line);
    }
    return out;
  }

  // Saved: the left display primary at 60 Hz, the right one beside it at 120 Hz. Now the left
  // one sits 100 pixels lower (no display is primary) and the right one runs at 60 Hz.
  void arrange_moved_and_slowed() {
    Display left = saved_left();
    // 1540 - 100 keeps the height at 1440, so this display needs only a move and is expected to be
    // staged with position_only=true.
    left.rect = {0, 100, 2560, 1540};
    // The flag was worked out from the old rect when the display was built, so it has to be
    // cleared by hand.
    left.primary = false;
    Display right = saved_right();
    right.refresh_numerator = 60;
    machine.monitors = {monitor_of(left), monitor_of(right)};
    // The first entry has the wanted 120 Hz but is turned on its side, and the second has the
    // wanted size at 60 Hz. A lookup that ignored size or rate could stage one of those instead of
    // the last.
    machine.listed_modes[kRightDevice] = {gdi_mode(0, 0, 1800, 2880, 120, 1),
                                          gdi_mode(0, 0, 2880, 1800, 60),
                                          gdi_mode(0, 0, 2880, 1800, 120)};
  }

  FakeDisplayConfig machine;
  test::ManualClock clock;
  LogLines log;
  DisplayList saved{saved_left(), saved_right()};
};

// DISPLAY9 is gone, yet no missing line is expected, because only physical saved rows are looked
// for. The complete log is compared, so this test also fixes the wording and order of the snapshot
// lines.
TEST_F(RestoreTopology, OnlyVirtualRowsSavedLogsBothSnapshotsAndDoesNothing) {
  saved = {testing_support::virtual_display(0, R"(\\.\DISPLAY9)", {5440, 0, 7360, 1080})};
  machine.monitors = {monitor_of(saved_left())};
  ASSERT_TRUE(restore().has_value());
  const std::vector<std::string> expected = {
      "restore saved: count=1",
      R"(restore saved: device=\\.\DISPLAY9 id=vorn:connector:0 rect=RECT { left: 5440, top: 0, right: 7360, bottom: 1080 } primary=false refresh=60/1 rotation=Deg0 virtual=true)",
      "restore current: count=1",
      R"(restore current: device=\\.\DISPLAY1 id=mon-a rect=RECT { left: 0, top: 0, right: 2560, bottom: 1440 } primary=true refresh=60/1 rotation=Deg0 virtual=false)",
      "branch=no-op matched physical displays already restored",
      "restore result=Ok(())",
      "restore final readback: count=1",
      R"(restore final readback: device=\\.\DISPLAY1 id=mon-a rect=RECT { left: 0, top: 0, right: 2560, bottom: 1440 } primary=true refresh=60/1 rotation=Deg0 virtual=false)",
  };
  EXPECT_EQ(log.lines(), expected);
  EXPECT_TRUE(machine.changes.empty());
  EXPECT_TRUE(machine.set_calls.empty());
}

TEST_F(RestoreTopology, UnpluggedDisplayIsSkippedAndReportedAgainAfterReadback) {
  machine.monitors = {monitor_of(saved_left())};
  ASSERT_TRUE(restore().has_value());
  const std::vector<std::string> expected = {
      R"(missing saved physical display: device=\\.\DISPLAY2 id=mon-b; existing restore policy skips absent displays)",
      "branch=no-op matched physical displays already restored",
      "restore result=Ok(())",
      R"(final readback missing saved physical display: device=\\.\DISPLAY2 id=mon-b)",
  };
  EXPECT_EQ(actions(), expected);
}

TEST_F(RestoreTopology, InitialReadFailurePassesThroughWithItsKind) {
  machine.monitors = {monitor_of(saved_left()), monitor_of(testing_support::virtual_display(
                                                    0, R"(\\.\DISPLAY9)", {5440, 0, 7360, 1080}))};
  // One row without its published connector fails the entire read, although the physical display
  // beside it is complete.
  machine.monitors[1].published_connector.reset();
  const std::string pending =
      "driver has not published the Windows target identity: adapter=00000000:0000a1b2 target=1";
  EXPECT_EQ(restore(), std::unexpected(DisplayReadError::identity_pending(pending)));
  // No branch or result line follows: the restore ends before it chooses a course.
  EXPECT_EQ(actions(), std::vector<std::string>{"initial read failed: " + pending});
}

class RestorePositions : public RestoreTopology {
 protected:
  // Windows exchanged the two displays; their modes are unchanged.
  void SetUp() override {
    Display left = saved_left();
    // Still 2560 wide (5440 - 2880), starting where the right display now ends.
    left.rect = {2880, 0, 5440, 1440};
    left.primary = false;
    Display right = saved_right();
    right.rect = {0, 0, 2880, 1800};
    right.primary = true;
    machine.monitors = {monitor_of(left), monitor_of(right)};
    machine.monitors[0].monitor_device_path = "MON-A";  // matched ignoring ASCII case
  }
};

// Each path brings a source and a target mode, so two paths give four modes and the source entries
// are 0 and 2.
TEST_F(RestorePositions, ExchangedDisplaysMoveBackThroughTheDisplayConfiguration) {
  ASSERT_TRUE(restore().has_value());
  const std::vector<std::string> expected = {
      "branch=CCD position-only",
      "GetDisplayConfigBufferSizes flags=0x2 status=0 paths=2 modes=4",
      "QueryDisplayConfig flags=0x2 status=0 paths=2 modes=4",
      R"(CCD source device=\\.\DISPLAY1 id=mon-a source_index=0 position=(2880, 0) -> (0, 0))",
      R"(CCD source device=\\.\DISPLAY2 id=mon-b source_index=2 position=(0, 0) -> (2560, 0))",
      "SetDisplayConfig flags=0x2a0 status=0 paths=2 modes=4",
      "restore result=Ok(())",
  };
  EXPECT_EQ(actions(), expected);
  // A single recorded value means a single call, so both positions travel together.
  ASSERT_EQ(machine.set_flags, std::vector<std::uint32_t>{0x2A0});
  EXPECT_EQ(machine.set_calls[0].modes[0].position_x, 0);
  EXPECT_EQ(machine.set_calls[0].modes[2].position_x, 2560);
  EXPECT_TRUE(machine.changes.empty());
}

// The fake reports success but leaves the monitors where they were, so only the readback can
// notice. Both displays are wrong, and the error names the first.
TEST_F(RestorePositions, PositionsThatDoNotStickFailVerification) {
  machine.move_on_set = false;
  EXPECT_EQ(
      restore(),
      std::unexpected(DisplayReadError::failure(
          R"(desktop restore verification failed for \\.\DISPLAY1: saved=RECT { left: 0, top: 0, right: 2560, bottom: 1440 } primary=true @60/1; actual=RECT { left: 2880, top: 0, right: 5440, bottom: 1440 } primary=false @60/1)")));
}

// The requested list prints its device names quoted and escaped, hence the doubled backslashes
// inside the raw string. The closing true or false of each entry is the saved primary flag.
TEST_F(RestorePositions, RefusedConfigurationNamesEveryRequestedPosition) {
  machine.set_config_status = 87;
  EXPECT_EQ(
      restore(),
      std::unexpected(DisplayReadError::failure(
          R"(could not restore complete desktop positions: status 87; requested=[("\\\\.\\DISPLAY1", RECT { left: 0, top: 0, right: 2560, bottom: 1440 }, true), ("\\\\.\\DISPLAY2", RECT { left: 2560, top: 0, right: 5440, bottom: 1800 }, false)])")));
}

TEST_F(RestorePositions, SourceIndexOutsideTheModesEndsTheRestore) {
  // Index 3 exists among the four modes, so a range check alone would accept it; the kind of the
  // entry matters too.
  machine.monitors[1].source_mode_index = 3;  // its target mode
  EXPECT_EQ(restore(), std::unexpected(DisplayReadError::failure(
                           R"(missing source mode while restoring \\.\DISPLAY2)")));
  EXPECT_TRUE(machine.set_calls.empty());
}

TEST_F(RestoreTopology, ChangedRefreshStagesModesAndPositionsThenAppliesOnce) {
  arrange_moved_and_slowed();
  ASSERT_TRUE(restore().has_value());
  const std::vector<std::string> expected = {
      "branch=GDI mode-change",
      R"(GDI stage device=\\.\DISPLAY1 id=mon-a flags=0x10000011 fields=0x20 position=(0, 0) mode=2560x1440@60 bpp=32 position_only=true)",
      R"(ChangeDisplaySettingsExW stage device=\\.\DISPLAY1 flags=0x10000011 status=0)",
      R"(GDI stage device=\\.\DISPLAY2 id=mon-b flags=0x10000001 fields=0x5c00a0 position=(2560, 0) mode=2880x1800@120 bpp=32 position_only=false)",
      R"(ChangeDisplaySettingsExW stage device=\\.\DISPLAY2 flags=0x10000001 status=0)",
      "ChangeDisplaySettingsExW apply flags=0x0 status=0",
      "restore result=Ok(())",
  };
  EXPECT_EQ(actions(), expected);
  ASSERT_EQ(machine.changes.size(), 3u);
  // The last call names no device and no mode: it makes Windows take up what the two earlier calls
  // staged.
  EXPECT_EQ(machine.changes[2].device, std::nullopt);
  EXPECT_EQ(machine.changes[2].mode, std::nullopt);
  EXPECT_EQ(machine.changes[2].flags, 0u);
}

// The left display could be staged, but both displays are checked before the first call, so a
// missing mode cannot leave half a topology staged.
TEST_F(RestoreTopology, ModeThePanelNoLongerListsStagesNothing) {
  arrange_moved_and_slowed();
  machine.listed_modes[kRightDevice] = {gdi_mode(0, 0, 2880, 1800, 60)};
  EXPECT_EQ(restore(), std::unexpected(DisplayReadError::failure(
                           R"(\\.\DISPLAY2 no longer exposes saved mode 2880x1800@120)")));
  EXPECT_TRUE(machine.changes.empty());
}

TEST_F(RestoreTopology, RefusedStagingStagesTheLiveModesAgainAndSkipsTheApply) {
  arrange_moved_and_slowed();
  machine.change_status[kRightDevice] = -1;
  EXPECT_EQ(
      restore(),
      std::unexpected(DisplayReadError::failure(
          R"(could not stage saved topology for \\.\DISPLAY2: status -1; saved=RECT { left: 2560, top: 0, right: 5440, bottom: 1800 } Deg0 @120/1 primary=false; current=RECT { left: 2560, top: 0, right: 5440, bottom: 1800 } Deg0 @60/1 primary=false; submitted=2880x1800@120 bpp=32 fields=0x5c00a0 position_only=false)")));
  // The left staging, the refused right one, and the undo of the left. An apply would have been a
  // fourth call.
  ASSERT_EQ(machine.changes.size(), 3u);
  const auto& undo = machine.changes[2];
  EXPECT_EQ(undo.device, kLeftDevice);
  // The undo uses the live position (0, 100), not the saved (0, 0).
  EXPECT_EQ(undo.mode, gdi_mode(0, 100, 2560, 1440, 60));
  EXPECT_EQ(undo.flags, 0x10000001u);
}

struct RateCase {
  std::vector<std::uint32_t> listed_hz;  // the right panel's 2880x1800 modes, in list order
  std::uint32_t staged_hz;               // 0: the restore fails
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RateCase.
void PrintTo(const RateCase& c, std::ostream* os) {
  for (std::uint32_t hz : c.listed_hz) *os << hz << "Hz ";
}

class RestoreFractionalRate : public RestoreTopology,
                              public testing::WithParamInterface<RateCase> {};

// 59.94 Hz (2997/50) rounds to 60; drivers that list it truncated as 59 are accepted too.
TEST_P(RestoreFractionalRate, StagesTheRoundedRateOrElseTheTruncatedOne) {
  Display right = saved_right();
  right.refresh_numerator = 2997;
  right.refresh_denominator = 50;
  saved = {right};
  Display current = saved_right();
  // 50 Hz differs from both acceptable rates, so each case has to go through the mode change.
  current.refresh_numerator = 50;
  machine.monitors = {monitor_of(current)};
  for (std::uint32_t hz : GetParam().listed_hz)
    machine.listed_modes[kRightDevice].push_back(gdi_mode(0, 0, 2880, 1800, hz));
  const auto result = restore();
  // The error names the rounded rate, 60. In the failing case 50 Hz is listed and even current,
  // but a near rate is no substitute.
  if (GetParam().staged_hz == 0) {
    EXPECT_EQ(result, std::unexpected(DisplayReadError::failure(
                          R"(\\.\DISPLAY2 no longer exposes saved mode 2880x1800@60)")));
    return;
  }
  ASSERT_TRUE(result.has_value());
  // One staging and one apply.
  ASSERT_EQ(machine.changes.size(), 2u);
  EXPECT_EQ(machine.changes[0].mode->display_frequency, GetParam().staged_hz);
}

// The first case lists 59 before 60 and still expects 60, so the rounded rate wins by preference
// and not by list order.
INSTANTIATE_TEST_SUITE_P(Listings, RestoreFractionalRate,
                         testing::Values(RateCase{{59, 60}, 60}, RateCase{{60}, 60},
                                         RateCase{{59}, 59}, RateCase{{50, 120}, 0}));

}  // namespace
}  // namespace vorn::topology
