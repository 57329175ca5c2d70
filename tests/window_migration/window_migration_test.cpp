/*
 * Tests how windows are claimed on a target display, moved to a virtual source display and then
 * watched for by a scanner. The path under test runs from snapshot_target_windows, which fills a
 * shared history, through start_window_scanner or update_window_scanner to stop_and_join_scanner,
 * which hands back the scanner's errors. Some tests skip the thread and run single scanner passes
 * on the test thread, keeping a ScannerState between them. The fake window system and a manual
 * clock stand behind both ways. While a scanner thread runs, the fake may be changed only under
 * the serializing adapter's mutex.
 */
#include "window_migration/window_migration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_window_api.h"
#include "serialized_window_api.h"
#include "support/diagnostics_capture.h"
#include "window_migration/internal/window_scanner.h"

namespace vorn::window_migration {
namespace {

using testing_support::FakeWindow;
using testing_support::FakeWindowApi;
using testing_support::SerializedWindowApi;
using Errors = std::vector<std::string>;

// Three monitors of 1920 by 1080 side by side, so the x coordinate alone tells where a window
// lies: 100 is on kDesk, 2000 on kSide and 3840 or more on kVirtual.
constexpr Hmonitor kDesk = 0x10001, kSide = 0x10002, kVirtual = 0x10003;
const Rect kDeskRect{0, 0, 1920, 1080}, kSideRect{1920, 0, 3840, 1080},
    kVirtualRect{3840, 0, 5760, 1080};

// The third argument is true just for a rectangle equal to kDeskRect, so a display elsewhere, even
// on no monitor, gets false.
display::Display shown(std::string id, Rect rect, bool is_virtual = false) {
  return testing_support::display_row(std::move(id), rect, rect == kDeskRect, is_virtual);
}

class WindowMigrationTest : public ::testing::Test {
 protected:
  // kVirtual has to stay last: the test that unplugs the virtual monitor removes the back of this
  // list.
  WindowMigrationTest() {
    fake.monitors = {{kDesk, {kDeskRect, {0, 0, 1920, 1040}, 1}, 96},
                     {kSide, {kSideRect, kSideRect, 0}, 96},
                     {kVirtual, {kVirtualRect, kVirtualRect, 0}, 96}};
  }
  // The environment points at the fixture's api and clock, so a migration must end before the
  // fixture does; the tests keep theirs as locals. The display reader reports the desk alone,
  // whatever monitors the fake has.
  WindowEnvironment env() {
    return {&api, &clock, [] {
              return std::expected<display::DisplayList, display::DisplayReadError>(
                  display::DisplayList{shown("desk", kDeskRect)});
            }};
  }
  // Adds straight to the fake without the mutex, so a test whose scanner thread is running must
  // lock api.mutex around the call. A hung window is one whose responsiveness check fails, which
  // makes its placement fail.
  FakeWindow& open(Rect where, std::uint32_t pid = 100, bool hung = false) {
    FakeWindow w;
    w.normal = where;
    w.process_id = pid;
    w.hung = hung;
    return fake.add(w);
  }
  // Sets the restored and the outer rectangle together; with one of them left behind, the fake
  // window would describe two positions at once.
  void drag(Hwnd hwnd, Rect to) {
    fake.find(hwnd)->normal = to;
    fake.find(hwnd)->outer = to;
  }
  // Asks the fake directly and without the lock, so it belongs after the scanner has been joined
  // or where none was started. The result is null for a window on no monitor.
  Hmonitor monitor_of(Hwnd hwnd) {
    return fake.monitor_from_window(hwnd, win32::kMonitorDefaultToNull);
  }
  // Runs one scanner pass on the calling thread with kVirtualRect as the destination. `stop` stays
  // false, so a false result means that the pass itself gave up, not that it was asked to stop.
  bool scan(WindowMigration& m, const Rect& target, internal::ScannerState& state) {
    return internal::scan_target_once(m.env, m.token, *m.history, stop, target, kVirtualRect,
                                      state);
  }
  // Waits, without a bound on the machine's speed, until the scanner has taken `count` windows.
  static void wait_for_history(const WindowMigration& m, std::size_t count) {
    for (;;) {
      {
        // The inner block drops the history lock before the yield; kept through it, the lock would
        // hold up the scanner whose progress is awaited.
        std::lock_guard<std::mutex> lock(m.history->lock);
        if (m.history->windows.size() >= count) return;
      }
      std::this_thread::yield();
    }
  }

  // The order of these members matters: fake takes the clock and api takes fake by reference, so
  // each is built after, and destroyed before, what it refers to.
  test::ManualClock clock;
  FakeWindowApi fake{clock};
  SerializedWindowApi api{fake};
  std::atomic<bool> stop{false};
  const display::Display desk = shown("desk", kDeskRect);
  const display::Display side = shown("side", kSideRect);
  const display::Display source = shown("vorn:connector:0", kVirtualRect, true);
};

// The exact text expected for a hung window. The pid is the only part that varies, so windows with
// different pids give different errors.
std::string hung_error(std::uint32_t pid) {
  return "window responsiveness check failed before the next placement (pid " +
         std::to_string(pid) + ", class App)";
}

// The snapshot takes the two desk windows and leaves the one at x 2000, which is on kSide. Start
// has moved both by the time it returns, since it reports a failed placement as its own result.
TEST_F(WindowMigrationTest, SnapshotClaimsTheTargetsWindowsAndStartPlacesThemOnTheSource) {
  const Hwnd a = open({100, 100, 900, 700}).hwnd;
  const Hwnd b = open({200, 200, 1000, 800}).hwnd;
  const Hwnd elsewhere = open({2000, 100, 2800, 700}).hwnd;
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value()) << m.error();
  ASSERT_EQ(m->history->windows.size(), 2u);
  // Another token is refused while the snapshot's migration holds the window.
  EXPECT_FALSE(claim_window(m->token + 1000, WindowKey::of(m->history->windows[0])));
  EXPECT_NE(m->token, 0u);

  ASSERT_TRUE(start_window_scanner(*m, desk, source).has_value());
  EXPECT_TRUE(m->scanner.has_value());
  EXPECT_EQ(m->virtual_source_id, "vorn:connector:0");
  EXPECT_TRUE(stop_and_join_scanner(*m).empty());
  EXPECT_EQ(monitor_of(a), kVirtual);
  EXPECT_EQ(monitor_of(b), kVirtual);
  EXPECT_EQ(monitor_of(elsewhere), kSide);
  EXPECT_TRUE(m->history->windows[0].moved);
}

// The inner scope ends both the moved-to migration and the moved-from shell. The second snapshot
// can take the window again only because that released the claim.
TEST_F(WindowMigrationTest, TokensAreUniqueAndDroppingAMigrationReleasesItsClaims) {
  open({100, 100, 900, 700});
  std::optional<WindowKey> key;
  std::uint64_t first = 0;
  {
    auto m = snapshot_target_windows(env(), desk);
    ASSERT_TRUE(m.has_value());
    first = m->token;
    key = WindowKey::of(m->history->windows.at(0));
    auto moved = std::move(*m);  // the source must not release what the target holds
  }
  auto again = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(again.has_value());
  EXPECT_GT(again->token, first);
  EXPECT_EQ(again->history->windows.size(), 1u);
  // Claiming a window again with the token that already holds it succeeds.
  EXPECT_TRUE(claim_window(again->token, *key));
}

// The claim, not the position, decides who handles a window: the second migration sees it on its
// own target and still leaves it alone until the first lets go.
TEST_F(WindowMigrationTest, WindowDraggedToAnotherTargetStaysWithTheMigrationThatClaimedIt) {
  const Hwnd hwnd = open({100, 100, 900, 700}).hwnd;
  auto first = snapshot_target_windows(env(), desk);
  auto second = snapshot_target_windows(env(), side);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->history->windows.size(), 1u);
  EXPECT_TRUE(second->history->windows.empty());

  drag(hwnd, {2000, 100, 2800, 700});  // onto the second target
  fake.calls.clear();
  internal::ScannerState state;
  EXPECT_TRUE(scan(*second, kSideRect, state));
  // An empty call log shows that the pass sent the window no recorded request at all, not merely
  // that it failed to move it.
  EXPECT_EQ(fake.calls, Errors{});
  EXPECT_EQ(monitor_of(hwnd), kSide);
  EXPECT_TRUE(second->history->windows.empty());

  first.value() = WindowMigration(env(), 0, {}, {});  // drops the first migration's claims
  EXPECT_TRUE(scan(*second, kSideRect, state));
  EXPECT_EQ(monitor_of(hwnd), kVirtual);
  EXPECT_EQ(second->history->windows.size(), 1u);
}

// The state lives outside the loop because a repeat is recognised by the errors that earlier
// passes left in it. A failed enumeration still returns true, so the scanner would go on to its
// next cycle.
TEST_F(WindowMigrationTest, SameFailureEveryCycleIsReportedOnce) {
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  fake.fail_enum_windows = 5;
  internal::ScannerState state;
  for (int cycle = 0; cycle < 3; ++cycle) EXPECT_TRUE(scan(*m, kDeskRect, state));
  ASSERT_EQ(state.errors.size(), 1u);
  EXPECT_NE(state.errors[0].find("EnumWindows"), std::string::npos) << state.errors[0];
}

TEST_F(WindowMigrationTest, MoreThanSixteenFailuresKeepTheFirstSixteen) {
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  // The windows open after the snapshot, so the pass meets them as new ones. Each needs its own
  // pid, since equal messages would count as one error.
  for (std::uint32_t pid = 100; pid < 120; ++pid) open({100, 100, 900, 700}, pid, true);
  internal::ScannerState state;
  EXPECT_TRUE(scan(*m, kDeskRect, state));
  Errors expected;
  for (std::uint32_t pid = 100; pid < 116; ++pid) expected.push_back(hung_error(pid));
  EXPECT_EQ(state.errors, expected);
  // The cap applies to messages alone: pids 100 to 115 are reported, while all 20 windows are
  // remembered as failed.
  EXPECT_EQ(state.failed.size(), 20u);
}

TEST_F(WindowMigrationTest, FailedWindowIsRetriedOnlyAfterLeavingTheTargetAndComingBack) {
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  const Hwnd hwnd = open({100, 100, 900, 700}, 100, true).hwnd;
  internal::ScannerState state;
  // Counts the WM_NULL entries in the call log; an unchanged count proves that a pass did not try
  // the window again.
  const auto probes = [&] { return std::ranges::count(fake.calls, std::string("WM_NULL")); };

  EXPECT_TRUE(scan(*m, kDeskRect, state));
  EXPECT_EQ(state.errors, Errors{hung_error(100)});
  const auto after_first = probes();
  EXPECT_GT(after_first, 0);
  fake.find(hwnd)->hung = false;
  EXPECT_TRUE(scan(*m, kDeskRect, state));
  EXPECT_EQ(probes(), after_first);  // still on the target: not tried again
  EXPECT_EQ(monitor_of(hwnd), kDesk);

  drag(hwnd, {2000, 100, 2800, 700});
  EXPECT_TRUE(scan(*m, kDeskRect, state));
  // A pass that finds the window off the target forgets its failure, which is what allows the next
  // attempt.
  EXPECT_TRUE(state.failed.empty());
  drag(hwnd, {100, 100, 900, 700});
  EXPECT_TRUE(scan(*m, kDeskRect, state));
  EXPECT_EQ(monitor_of(hwnd), kVirtual);
  EXPECT_EQ(state.errors.size(), 1u);
}

TEST_F(WindowMigrationTest, MissingMonitorsEndTheCycleForGood) {
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  internal::ScannerState state;
  // False tells the caller to stop scanning. The first call lacks the target's monitor and the
  // second the source's; both messages gather in the one state.
  EXPECT_FALSE(internal::scan_target_once(m->env, m->token, *m->history, stop,
                                          {-9000, 0, -8000, 10}, kVirtualRect, state));
  EXPECT_FALSE(internal::scan_target_once(m->env, m->token, *m->history, stop, kDeskRect,
                                          {-9000, 0, -8000, 10}, state));
  EXPECT_EQ(state.errors,
            (Errors{"scanner target rectangle is not attached to a monitor",
                    "scanner virtual source rectangle is not attached to a monitor"}));
}

TEST_F(WindowMigrationTest, StartWithAWindowThatCannotBePlacedFailsAndStartsNoThread) {
  const Hwnd fine = open({100, 100, 900, 700}, 100).hwnd;
  open({200, 200, 1000, 800}, 101, true);
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  auto started = start_window_scanner(*m, desk, source);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), hung_error(101));
  EXPECT_FALSE(m->scanner.has_value());
  // The failure of one window does not undo the placement of the other.
  EXPECT_EQ(monitor_of(fine), kVirtual);
  ASSERT_EQ(m->history->windows.size(), 2u);
  // `moved` is set on the hung window too, so it does not mean that a placement succeeded.
  EXPECT_TRUE(m->history->windows[0].moved && m->history->windows[1].moved);
}

TEST_F(WindowMigrationTest, DisplaysOnNoMonitorFailSnapshotStartAndUpdate) {
  const display::Display nowhere = shown("gone", {-9000, 0, -8000, 10});
  EXPECT_EQ(snapshot_target_windows(env(), nowhere).error(),
            "target rectangle is not attached to a monitor");
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(start_window_scanner(*m, nowhere, source).error(),
            "target rectangle is not attached to a monitor");
  EXPECT_EQ(start_window_scanner(*m, desk, nowhere).error(),
            "virtual source rectangle is not attached to a monitor");
  // Update checks its rectangles even when no scanner was ever started, and marks its messages
  // with "updated".
  EXPECT_EQ(update_window_scanner(*m, nowhere, source).error(),
            "updated target rectangle is not attached to a monitor");
  EXPECT_EQ(update_window_scanner(*m, desk, nowhere).error(),
            "updated virtual source rectangle is not attached to a monitor");
  EXPECT_FALSE(m->scanner.has_value());
}

TEST_F(WindowMigrationTest, EmptySnapshotStartsUpdatesAndStopsAScannerThatWatchesTheTarget) {
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  ASSERT_TRUE(m->history->windows.empty());
  vorn::test::DiagnosticsCapture capture;
  ASSERT_TRUE(start_window_scanner(*m, desk, source).has_value());
  Hwnd later = 0;
  {
    // The scanner thread is reading the fake by now, so the window must be added under the mutex
    // it locks.
    std::lock_guard<std::recursive_mutex> lock(api.mutex);
    later = open({300, 300, 1100, 900}, 300).hwnd;
  }
  wait_for_history(*m, 1);
  EXPECT_TRUE(stop_and_join_scanner(*m).empty());
  EXPECT_FALSE(m->scanner.has_value());
  EXPECT_EQ(monitor_of(later), kVirtual);
  // The capture began after the snapshot call, so this record was logged by the start or by the
  // scanner.
  EXPECT_EQ(capture.records("windows", "snapshot").size(), 1u);

  // Update also serves a migration whose scanner has been stopped: it starts a new one on the side
  // display.
  ASSERT_TRUE(update_window_scanner(*m, side, source).has_value());
  {
    std::lock_guard<std::recursive_mutex> lock(api.mutex);
    open({2000, 300, 2800, 900}, 301);
  }
  // The count is 2 because the history keeps the first window across the change of target.
  wait_for_history(*m, 2);
  EXPECT_TRUE(stop_and_join_scanner(*m).empty());
  EXPECT_EQ(m->target_rect, kSideRect);
  EXPECT_TRUE(stop_and_join_scanner(*m).empty());  // nothing left to join
}

TEST_F(WindowMigrationTest, UpdateLogsTheEndedScannersErrorsAsScannerEnded) {
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  ASSERT_TRUE(start_window_scanner(*m, desk, source).has_value());
  testing_support::FakeMonitor removed;
  {
    std::lock_guard<std::recursive_mutex> lock(api.mutex);
    // The back of the list is the virtual monitor; without it the next pass ends the thread.
    removed = fake.monitors.back();
    fake.monitors.pop_back();
  }
  m->scanner->errors.wait();  // the thread ends by itself
  // No lock is needed once the thread has ended. The monitor must be back before the update, which
  // refuses a source on no monitor.
  fake.monitors.push_back(removed);
  vorn::test::DiagnosticsCapture capture;
  ASSERT_TRUE(update_window_scanner(*m, desk, source).has_value());
  const auto ended = capture.records("windows", "scanner-ended");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].message, "scanner virtual source rectangle is not attached to a monitor");
  EXPECT_EQ(ended[0].level, diagnostics::Level::Warn);
  EXPECT_TRUE(stop_and_join_scanner(*m).empty());
}

TEST_F(WindowMigrationTest, StopJoinsWithinOnePeriod) {
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  // The test thread only reads the clock in the loop below, so the four periods have to pass
  // through the scanner's side.
  const core::TimePoint begun = clock.now();
  ASSERT_TRUE(start_window_scanner(*m, desk, source).has_value());
  while (clock.now() - begun < 4 * kScannerPeriod) std::this_thread::yield();  // a few cycles
  // From here time stands still unless this thread waits, so only the scanner's answer to the
  // stop can end the join.
  const test::ManualClock::Participant test_thread(clock);
  const core::TimePoint asked = clock.now();
  EXPECT_TRUE(stop_and_join_scanner(*m).empty());
  // Measured on the manual clock, so a slow machine cannot break the bound.
  EXPECT_LE(clock.now() - asked, kScannerPeriod);
}

TEST_F(WindowMigrationTest, ScannerThatFailedReportsItAndLeavesTheHistoryPoisoned) {
  auto m = snapshot_target_windows(env(), desk);
  ASSERT_TRUE(m.has_value());
  // Opened after the snapshot, so start has no window of its own to place and the exception is
  // thrown on the scanner thread.
  open({100, 100, 900, 700});
  fake.before_request = [](FakeWindowApi&) { throw std::runtime_error("window system broke"); };
  ASSERT_TRUE(start_window_scanner(*m, desk, source).has_value());
  m->scanner->errors.wait();
  // The exception does not leave the thread; stop returns it as one fixed message without its
  // text.
  EXPECT_EQ(stop_and_join_scanner(*m), Errors{"window scanner thread panicked"});
  // Stopping does not clear the poisoned state, so the migration cannot be started again.
  EXPECT_EQ(start_window_scanner(*m, desk, source).error(),
            "window migration state lock was poisoned");
}

}  // namespace
}  // namespace vorn::window_migration
