/*
 * Checks the exact steps of place_window against a fake window API and a hand-driven clock. A test
 * describes a FakeWindow, collect turns it into a TrackedWindow with a saved placement, and place
 * computes target and goal before running the placement. The fake logs its calls as strings, so
 * both the order and the number of requests can be compared, along with the final state of the
 * window. Since clock and API share one ManualClock, timeouts come out exact and take no real
 * time.
 */
#include "window_migration/window_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_window_api.h"

namespace vorn::window_migration {
namespace {

using testing_support::FakeWindow;
using testing_support::FakeWindowApi;
using testing_support::Show;
using Calls = std::vector<std::string>;

constexpr Hmonitor kDesk = 0x10001, kLaptop = 0x10002;
// The displays touch at x = 2560, and each work area is 48 pixels shorter than its monitor: 1440
// against 1392, and 1800 against 1752. Targets have to fit the work area, not the full monitor.
const MonitorInfo kDeskInfo{{0, 0, 2560, 1440}, {0, 0, 2560, 1392}, 1};
const MonitorInfo kLaptopInfo{{2560, 0, 5440, 1800}, {2560, 0, 5440, 1752}, 0};

class PlaceWindowTest : public ::testing::Test {
 protected:
  PlaceWindowTest() { api.monitors = {{kDesk, kDeskInfo, 96}, {kLaptop, kLaptopInfo, 192}}; }
  // A per-monitor-aware window as collected.
  TrackedWindow collect(FakeWindow w) {
    // The tracked window is built in two steps because saved_placement needs an observation, and
    // observing needs the window's identity first. Until then the saved placement is empty.
    const FakeWindow& added = api.add(w);
    TrackedWindow window{added.class_name, std::nullopt, added.hwnd, added.process_id,
                         added.thread_id,  false,        false};
    const WindowObservation o = observe_window(api, window).value().value();
    // Any monitor other than the desk display is taken to be the laptop, so a window given to
    // collect must lie on one of the two.
    const MonitorInfo& info = o.monitor == kDesk ? kDeskInfo : kLaptopInfo;
    window.saved = saved_placement(window, o, info).value();
    return window;
  }
  // The log is cleared and the start time taken only after target and goal are known, so api.calls
  // and the elapsed time cover place_window alone. Target and goal stay in the fixture for the
  // test to compare with.
  Observed place(const TrackedWindow& window, const MonitorInfo& destination) {
    target = target_rect_for_window(window, destination, 0, 1);
    goal = goal_for_window(api, window, target, destination).value();
    api.calls.clear();
    started = clock.now();
    return place_window(api, clock, window, target, destination, goal);
  }
  // Refers to the fake's own live window, so it shows later changes; copy a value out to keep its
  // earlier state.
  FakeWindow& fake(const TrackedWindow& w) { return *api.find(w.hwnd); }

  // Must stay above api, whose initializer takes this clock.
  test::ManualClock clock;
  FakeWindowApi api{clock};
  Rect target;
  WindowGoal goal;
  core::TimePoint started;
};

// The normal rectangle is 1600 by 1200 and lies wholly inside the laptop's work area. The 50 ms
// reply delay passes on the manual clock, so the window answers requests late without slowing the
// test.
FakeWindow on_laptop(Show show) {
  FakeWindow w;
  w.normal = {2860, 200, 4460, 1400};
  w.show = show;
  w.reply_delay = std::chrono::milliseconds(50);
  return w;
}

TEST_F(PlaceWindowTest, WindowAtItsGoalIsLeftAlone) {
  const TrackedWindow window = collect(on_laptop(Show::Normal));
  auto result = place(window, kLaptopInfo);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->has_value());
  // The window already fits the destination, so not even a responsiveness probe is sent.
  EXPECT_EQ(api.calls, Calls{});
}

TEST_F(PlaceWindowTest, MaximizedWindowAcrossDpiIsRestoredMovedTwiceThenMaximized) {
  const TrackedWindow window = collect(on_laptop(Show::Maximized));
  auto result = place(window, kDeskInfo);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  // The number in SetWindowPlacement is the show command: 4 restores the window so it can be
  // moved, and 3 maximizes it at the end. The second SetWindowPos follows once the window has
  // reached the display with the other DPI, and a probe goes before each further step so that a
  // hung window stops the sequence.
  EXPECT_EQ(api.calls, (Calls{"WM_NULL", "WM_NULL", "SetWindowPlacement(4)", "SetWindowPos",
                              "WM_NULL", "SetWindowPos", "WM_NULL", "SetWindowPlacement(3)"}));
  EXPECT_EQ(api.last_set_window_pos_flags, 0x4214u);
  const WindowObservation& o = **result;
  EXPECT_TRUE(o.zoomed);
  EXPECT_EQ(o.monitor, kDesk);
  EXPECT_EQ(o.dpi, 96u);
  const Rect& n = o.placement.normal_position;
  EXPECT_TRUE(n.left >= 0 && n.top >= 0 && n.right <= 2560 && n.bottom <= 1392) << render(n);
  // Maximizing must not lose the target: it stays behind as the rectangle the window returns to
  // when restored.
  EXPECT_EQ(fake(window).normal, target);
}

TEST_F(PlaceWindowTest, NormalWindowAcrossDpiEndsAtItsTargetAtTheNewDpi) {
  const TrackedWindow window = collect(on_laptop(Show::Normal));
  auto result = place(window, kDeskInfo);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  // The goal of a normal window is its position; the size it asked for comes with the reply.
  EXPECT_EQ((*result)->outer.left, target.left);
  EXPECT_EQ((*result)->outer.top, target.top);
  EXPECT_EQ((*result)->dpi, 96u);
  EXPECT_EQ((*result)->monitor, kDesk);
  EXPECT_FALSE((*result)->zoomed);
  // Advancing by the window's reply delay lets the last request take effect. Before this,
  // place_window has already returned with the position right, but the size may still be pending.
  clock.advance(std::chrono::milliseconds(50));
  EXPECT_EQ(observe_window(api, window).value()->outer, target);
}

TEST_F(PlaceWindowTest, MinimizedWindowOnTheDestinationGetsOnePlacement) {
  // Its normal rectangle overlaps the desk display but hangs over its edge, so the target is
  // the cascade and differs from it.
  FakeWindow w = on_laptop(Show::Minimized);
  // The window is 800 wide with 100 pixels beyond the left edge of the desk display.
  w.normal = {-100, 100, 700, 700};
  const TrackedWindow window = collect(w);
  auto result = place(window, kDeskInfo);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(api.calls, (Calls{"WM_NULL", "WM_NULL", "SetWindowPlacement(2)"}));
  EXPECT_TRUE((*result)->iconic);
  EXPECT_EQ(fake(window).normal, target);
}

// A minimized window on another display needs two placements, the first to bring it to the
// destination and the second to set its final rectangle, with a probe in between. On the
// destination itself, as in the test above, one is enough.
TEST_F(PlaceWindowTest, MinimizedWindowElsewhereEstablishesTheMonitorFirst) {
  const TrackedWindow window = collect(on_laptop(Show::Minimized));
  auto result = place(window, kDeskInfo);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(api.calls, (Calls{"WM_NULL", "WM_NULL", "SetWindowPlacement(2)", "WM_NULL",
                              "SetWindowPlacement(2)"}));
  EXPECT_EQ((*result)->monitor, kDesk);

  FakeWindow again = on_laptop(Show::Minimized);
  // Its own handle keeps this second window apart from the one added first.
  again.hwnd = 0x3000;
  const TrackedWindow other = collect(again);
  // The injected error hits the first of the two placements, which is why the message names the
  // monitor step.
  api.fail_set_window_placement = 5;
  auto failed = place(other, kDeskInfo);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(),
            "establish minimized monitor: " + system_error_text(5) + " (pid 100, class App)");
}

// A window minimized from the maximized state must come back maximized. The flag for this is
// checked both in the fake window and in the observation that place_window returns.
TEST_F(PlaceWindowTest, RestoreToMaximizedSurvivesAMinimizedMove) {
  FakeWindow w = on_laptop(Show::Minimized);
  w.restore_to_maximized = true;
  const TrackedWindow window = collect(w);
  auto result = place(window, kDeskInfo);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(fake(window).restore_to_maximized);
  EXPECT_NE((*result)->placement.flags & win32::kWpfRestoreToMaximized, 0u);
}

TEST_F(PlaceWindowTest, WindowClosedBetweenStepsIsGone) {
  const TrackedWindow window = collect(on_laptop(Show::Maximized));
  int requests = 0;
  // The hook runs before a request is carried out, so the window vanishes at the second one, in
  // the middle of the sequence. That counts as a success without a window and not as an error.
  api.before_request = [&](FakeWindowApi& a) {
    if (++requests == 2) a.find(window.hwnd)->alive = false;
  };
  auto result = place(window, kDeskInfo);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(result->has_value());
}

TEST_F(PlaceWindowTest, HungWindowFailsTheProbeAfterItsTimeoutAndIsUntouched) {
  FakeWindow w = on_laptop(Show::Normal);
  w.hung = true;
  const TrackedWindow window = collect(w);
  const Rect before = fake(window).outer;
  auto result = place(window, kDeskInfo);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "window responsiveness check failed before the next placement (pid 100, class App)");
  // Equality is possible because only the fake moves the clock: the failed probe uses up exactly
  // 1500 ms, and nothing but that one WM_NULL is sent.
  EXPECT_EQ(clock.now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(api.calls, Calls{"WM_NULL"});
  EXPECT_EQ(fake(window).outer, before);
}

TEST_F(PlaceWindowTest, WindowThatNeverSettlesNamesTheGoalAndTheLastObservation) {
  FakeWindow w = on_laptop(Show::Normal);
  w.never_settles = true;
  w.per_monitor_aware = false;
  const TrackedWindow window = collect(w);
  auto result = place(window, kDeskInfo);
  ASSERT_FALSE(result.has_value());
  // The window no longer changes after the failure, so observing it again yields the same state
  // that the error message reports as actual.
  const WindowObservation last = observe_window(api, window).value().value();
  EXPECT_EQ(result.error(), "place window did not settle; expected=" + render(goal) +
                                "; actual=" + render(last) + " (pid 100, class App)");
  EXPECT_EQ(clock.now() - started, std::chrono::milliseconds(1500));
}

}  // namespace
}  // namespace vorn::window_migration
