// Screenshot mode on the simulated machine: guards on threads of their own, the shortcut as the
// user presses it, overlay windows of simulated applications, and a manual clock behind the
// session's tracker (each test ticks the session timer itself after moving the clock; the
// window's own 50 ms timer sees the same time and so decides nothing else). The default
// machine: the desk (0,0)-(2560,1440) is the target, the laptop right of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "input/cursor_api.h"
#include "input/input_guard.h"
#include "input/screenshot_rules.h"
#include "sim/cursor.h"
#include "sim/desktop_session.h"
#include "sim/input.h"
#include "sim/windows.h"
#include "sim_guard_thread.h"
#include "support/manual_clock.h"
#include "support/scoped_root.h"

namespace vorn::input {
namespace {

using namespace testing_sim;
using namespace std::chrono_literals;

constexpr Rect kDesk{0, 0, 2560, 1440};
constexpr Rect kLaptop{2560, 0, 5440, 1800};
// The laptop as two monitors: a virtual monitor and a neighbour to its right.
constexpr Rect kVirtual{2560, 0, 4480, 1080};
constexpr Rect kNeighbour{4480, 0, 5440, 1800};
constexpr std::uint32_t kSnapshot = 0x2C, kWmClose = 0x0010;

Point cursor() {
  const auto at = sim::get_cursor_pos().value_or(sim::CursorPoint{-1, -1});
  return {at.x, at.y};
}
Rect clip() {
  const auto c = sim::get_clip_cursor().value_or(sim::Rect{});
  return {c.left, c.top, c.right, c.bottom};
}

// The matching point on the other side of a mirror, as the guard's mapping gives it.
Point mapped(const Rect& from, const Rect& to, Point point) {
  auto mapping =
      RectMapping::create({from.left, from.top, static_cast<std::uint32_t>(from.right - from.left),
                           static_cast<std::uint32_t>(from.bottom - from.top)},
                          {to.left, to.top, static_cast<std::uint32_t>(to.right - to.left),
                           static_cast<std::uint32_t>(to.bottom - to.top)},
                          0);
  return mapping->map_point(point).value_or(Point{-1, -1});
}

class ScreenshotOnTheSimulatedMachine : public testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(input_guard_shared().mutex);
      input_guard_shared().state = {};
      input_guard_shared().capture_owner = 0;
    }
    // The key state belongs to the process: buttons other tests left down come up.
    for (const auto button :
         {sim::MouseButton::kLeft, sim::MouseButton::kRight, sim::MouseButton::kMiddle,
          sim::MouseButton::kX1, sim::MouseButton::kX2})
      sim::physical_mouse_button(button, false);
  }

  GuardEnvironment environment(std::optional<std::vector<Rect>> monitors = std::nullopt) {
    GuardEnvironment env = system_guard_environment();
    env.clock = &clock_;
    if (monitors) env.read_monitors = [monitors] { return *monitors; };
    return env;
  }
  static void tick(GuardThread& guard) {
    guard.run([] { (void)handle_window_message(kWmTimer, kScreenshotTimerId, 0); });
  }
  // The key goes through every hook; the guard's session starts inside its own.
  static void print_screen() {
    // Input stamped in the millisecond of the shortcut counts as queued before it.
    std::this_thread::sleep_for(2ms);
    sim::physical_key(kSnapshot, true);
    sim::physical_key(kSnapshot, false);
    std::this_thread::sleep_for(2ms);
  }
  static sim::Hwnd open_snip() {
    return sim::open_simulated_window({"snip",
                                       "C:\\Program Files\\WindowsApps\\SnippingTool.exe",
                                       "SnipOverlayRootWindow",
                                       "",
                                       {0, 0, 2560, 1440}})
        .value_or(0);
  }
  static void close(sim::Hwnd window) { (void)sim::post_message(window, kWmClose, 0, 0); }
  static std::uint64_t pause_count() {
    std::lock_guard lock(input_guard_shared().mutex);
    return input_guard_shared().state.screenshot_pause_count;
  }
  // Overlay seen, then closed: the session decides 100 ms later.
  void overlay_opens_and_closes(GuardThread& guard) {
    const sim::Hwnd snip = open_snip();
    ASSERT_NE(snip, 0u);
    tick(guard);
    close(snip);
    tick(guard);
  }

  test::ScopedRoot root_;
  test::ManualClock clock_;
};

TEST_F(ScreenshotOnTheSimulatedMachine, PrintScreenShowsTheTargetUntilTheOverlayHasClosed) {
  GuardThread guard(kDesk, kLaptop, environment());
  ASSERT_TRUE(guard.started()) << guard.error();
  ASSERT_EQ(clip(), kLaptop);
  (void)sim::set_cursor_pos(3000, 500);
  print_screen();
  EXPECT_TRUE(sim::get_async_key_state(kSnapshot) == 0);  // the up passed too
  const Point on_target = mapped(kLaptop, kDesk, {3000, 500});
  EXPECT_EQ(cursor(), on_target);
  EXPECT_EQ(clip(), kDesk);
  EXPECT_EQ(pause_count(), 1u);

  // A click on the mirror meanwhile takes no capture.
  sim::physical_mouse_button(sim::MouseButton::kLeft, true);
  sim::physical_mouse_button(sim::MouseButton::kLeft, false);
  guard.run([] {});
  EXPECT_EQ(input_guard_shared().capture_owner.load(), 0u);

  overlay_opens_and_closes(guard);
  clock_.advance(99ms);
  tick(guard);
  EXPECT_EQ(cursor(), on_target);
  clock_.advance(1ms);
  tick(guard);
  EXPECT_NEAR(cursor().x, 3000, 2);
  EXPECT_NEAR(cursor().y, 500, 2);
  EXPECT_EQ(clip(), kLaptop);
  EXPECT_EQ(pause_count(), 0u);
}

TEST_F(ScreenshotOnTheSimulatedMachine, AHeldButtonKeepsTheSessionUntilItsRelease) {
  GuardThread guard(kDesk, kLaptop, environment());
  ASSERT_TRUE(guard.started()) << guard.error();
  (void)sim::set_cursor_pos(3000, 500);
  print_screen();
  overlay_opens_and_closes(guard);
  sim::physical_mouse_button(sim::MouseButton::kLeft, true);
  clock_.advance(150ms);
  tick(guard);
  tick(guard);
  EXPECT_EQ(pause_count(), 1u);
  EXPECT_TRUE(contains(kDesk, cursor()));
  sim::physical_mouse_button(sim::MouseButton::kLeft, false);
  tick(guard);
  EXPECT_EQ(pause_count(), 0u);
  EXPECT_TRUE(contains(kLaptop, cursor()));
  EXPECT_EQ(input_guard_shared().capture_owner.load(), 0u);
}

TEST_F(ScreenshotOnTheSimulatedMachine, WithoutAnOverlayTheSessionEndsAfterFiveSeconds) {
  GuardThread guard(kDesk, kLaptop, environment());
  ASSERT_TRUE(guard.started()) << guard.error();
  (void)sim::set_cursor_pos(3000, 500);
  print_screen();
  clock_.advance(4990ms);
  tick(guard);
  EXPECT_EQ(pause_count(), 1u);
  clock_.advance(10ms);
  tick(guard);
  EXPECT_EQ(pause_count(), 0u);
  // The cursor rested on the mirror window: it is back on the virtual monitor.
  EXPECT_NEAR(cursor().x, 3000, 2);
  EXPECT_NEAR(cursor().y, 500, 2);
  EXPECT_EQ(clip(), kLaptop);
}

TEST_F(ScreenshotOnTheSimulatedMachine, ASecondShortcutRestartsTheClocksOfTheSameSession) {
  GuardThread guard(kDesk, kLaptop, environment());
  ASSERT_TRUE(guard.started()) << guard.error();
  (void)sim::set_cursor_pos(3000, 500);
  print_screen();
  clock_.advance(4s);
  print_screen();
  EXPECT_EQ(pause_count(), 1u);
  clock_.advance(4s);
  tick(guard);
  EXPECT_EQ(pause_count(), 1u);
  clock_.advance(1s);
  tick(guard);
  EXPECT_EQ(pause_count(), 0u);
  EXPECT_TRUE(contains(kLaptop, cursor()));
}

TEST_F(ScreenshotOnTheSimulatedMachine, AnotherInputDesktopCountsAsAnOverlayThatIsUp) {
  GuardThread guard(kDesk, kLaptop, environment());
  ASSERT_TRUE(guard.started()) << guard.error();
  (void)sim::set_cursor_pos(3000, 500);
  print_screen();
  sim::switch_desktop(sim::kSecureDesktop);
  tick(guard);
  sim::switch_desktop(sim::kDefaultDesktop);
  tick(guard);
  clock_.advance(100ms);
  tick(guard);
  // Seen, then gone for 100 ms: closed, long before the five seconds.
  EXPECT_EQ(pause_count(), 0u);
  EXPECT_TRUE(contains(kLaptop, cursor()));
}

TEST_F(ScreenshotOnTheSimulatedMachine, AFailedTimerStartsNoSessionAndChangesNothing) {
  GuardThread guard(kDesk, kLaptop, environment());
  ASSERT_TRUE(guard.started()) << guard.error();
  (void)sim::set_cursor_pos(3000, 500);
  set_knob("fail.SetTimer", 8);
  testing::internal::CaptureStderr();
  print_screen();
  guard.run([] {});
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings.rfind("warning: screenshot recovery timer failed: ", 0), 0u) << warnings;
  EXPECT_EQ(cursor(), (Point{3000, 500}));
  EXPECT_EQ(clip(), kLaptop);
  EXPECT_EQ(pause_count(), 0u);
}

TEST_F(ScreenshotOnTheSimulatedMachine, PrintScreenWhileCapturingRestoresTheCaptureAfterwards) {
  GuardThread guard(kDesk, kLaptop, environment());
  ASSERT_TRUE(guard.started()) << guard.error();
  // A click on the mirror as it arrives (a physical one cannot reach it past the boundary);
  // the capture holds the left button.
  ASSERT_TRUE(sim::post_message(guard.window(), 0x201, 1, (400 << 16) | 800).has_value());
  guard.run([] {});
  ASSERT_EQ(input_guard_shared().capture_owner.load(), guard.window());
  const std::uint64_t generation = input_guard_shared().capture_generation.load();

  print_screen();
  guard.run([] {});
  EXPECT_EQ(input_guard_shared().capture_owner.load(), 0u);
  // The release lifted the held button on the virtual monitor.
  EXPECT_EQ(sim::get_async_key_state(0x01), 0);
  EXPECT_TRUE(contains(kDesk, cursor()));
  EXPECT_EQ(clip(), kDesk);

  overlay_opens_and_closes(guard);
  (void)sim::set_cursor_pos(1000, 600);
  clock_.advance(100ms);
  tick(guard);
  EXPECT_EQ(input_guard_shared().capture_owner.load(), guard.window());
  EXPECT_EQ(input_guard_shared().capture_generation.load(), generation + 1);
  EXPECT_EQ(sim::raw_mouse_target(), guard.window());
  EXPECT_EQ(clip(), kLaptop);
  EXPECT_EQ(cursor(), mapped(kDesk, kLaptop, {1000, 600}));
  EXPECT_EQ(pause_count(), 0u);
  guard.run([] { (void)release_capture(true); });
}

TEST_F(ScreenshotOnTheSimulatedMachine, ACaptureThatCannotComeBackIsRolledBackCompletely) {
  GuardThread guard(kDesk, kLaptop, environment());
  ASSERT_TRUE(guard.started()) << guard.error();
  ASSERT_TRUE(sim::post_message(guard.window(), 0x201, 1, (400 << 16) | 800).has_value());
  guard.run([] {});
  ASSERT_EQ(input_guard_shared().capture_owner.load(), guard.window());
  print_screen();
  overlay_opens_and_closes(guard);
  (void)sim::set_cursor_pos(1000, 600);
  const std::uint64_t generation = input_guard_shared().capture_generation.load();
  set_knob("fail.RegisterRawInputDevices", 5);
  set_knob("fail.RegisterRawInputDevices.times", 1);
  clock_.advance(100ms);
  testing::internal::CaptureStderr();
  tick(guard);
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings.rfind("warning: screenshot input recovery failed: "
                           "RegisterRawInputDevices(mouse) failed: ",
                           0),
            0u)
      << warnings;
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
  EXPECT_EQ(input_guard_shared().capture_owner.load(), 0u);
  EXPECT_EQ(input_guard_shared().capture_generation.load(), generation);
  EXPECT_EQ(sim::raw_mouse_target(), 0u);
  EXPECT_EQ(pause_count(), 0u);
  // Back where the timer found it, then onto the virtual monitor with the normal boundary.
  EXPECT_NEAR(cursor().x, 2560 + 1000 * 2879 / 2559, 2);
  EXPECT_NEAR(cursor().y, 600 * 1799 / 1439, 2);
  EXPECT_EQ(clip(), kLaptop);
  // No capture: a physical move is the user's again.
  bool captured = true;
  guard.run([&] { captured = release_capture(false); });
  EXPECT_FALSE(captured);
}

class ScreenshotNavigationOnTheSimulatedMachine : public ScreenshotOnTheSimulatedMachine {
 protected:
  void start_on_the_right_of_the_target(GuardThread& guard) {
    ASSERT_TRUE(guard.started()) << guard.error();
    (void)sim::set_cursor_pos(4400, 540);
    print_screen();
    ASSERT_TRUE(contains(kDesk, cursor()));
    ASSERT_EQ(clip(), kDesk);
    (void)sim::set_cursor_pos(2500, 720);
  }
  static void push_right() { sim::physical_mouse({200, 0, 0, sim::win32::kMouseEventMove, 0}); }
};

TEST_F(ScreenshotNavigationOnTheSimulatedMachine, PushingOverTheRightEdgeLandsOnTheNeighbour) {
  GuardThread guard(kDesk, kVirtual, environment(std::vector{kDesk, kVirtual, kNeighbour}));
  start_on_the_right_of_the_target(guard);
  push_right();
  EXPECT_TRUE(contains(kNeighbour, cursor())) << cursor().x << "," << cursor().y;
  // 720 of 1440 on the desk is 540 of 1080 on the virtual monitor.
  EXPECT_NEAR(cursor().y, 540, 1);
  EXPECT_EQ(clip(), kNeighbour);
}

TEST_F(ScreenshotNavigationOnTheSimulatedMachine, ADragStaysAtTheEdge) {
  GuardThread guard(kDesk, kVirtual, environment(std::vector{kDesk, kVirtual, kNeighbour}));
  start_on_the_right_of_the_target(guard);
  sim::physical_mouse_button(sim::MouseButton::kLeft, true);
  push_right();
  EXPECT_EQ(cursor(), (Point{2559, 720}));
  EXPECT_EQ(clip(), kDesk);
  sim::physical_mouse_button(sim::MouseButton::kLeft, false);
  guard.run([] {});
  EXPECT_EQ(input_guard_shared().capture_owner.load(), 0u);
}

}  // namespace
}  // namespace vorn::input
