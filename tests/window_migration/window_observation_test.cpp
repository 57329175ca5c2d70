/*
 * Tests the read-only side of window migration: which windows on a monitor are collected, what is
 * recorded about each, and how a later look at the same window is judged. Recorded placements feed
 * the choice of a target rectangle, from which a goal is built, and goal_satisfied compares that
 * goal with a fresh observation. Tests that need a window system use a fake with two monitors of
 * different DPI; the arithmetic, comparison and rendering tests work on plain values. Two tables
 * drive parameterized tests, one for the collection filters and one for target rectangles.
 */
#include "window_migration/window_observation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_window_api.h"
#include "support/diagnostics_capture.h"

namespace vorn::window_migration {
namespace {

using testing_support::FakeMonitor;
using testing_support::FakeWindow;
using testing_support::FakeWindowApi;
using testing_support::Show;

// The second monitor lies to the right of the first, is larger and has 192 DPI against 96, so a
// mix-up of monitors shows in position, scale and DPI alike.
constexpr Hmonitor kDesk = 0x10001, kLaptop = 0x10002;

class WindowObservationTest : public ::testing::Test {
 protected:
  WindowObservationTest() {
    api.monitors = {{kDesk, {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}, 96},
                    {kLaptop, {{1920, 0, 4480, 1440}, {1920, 0, 4480, 1392}, 0}, 192}};
  }
  // Builds a window without adding it, so that a test can change it before the fake takes it.
  FakeWindow app(Rect normal = {100, 100, 900, 700}) {
    FakeWindow w;
    w.normal = normal;
    return w;
  }
  // Copies the identity that later checks compare: class, handle, process and thread. Pass the
  // window returned by api.add, since its handle is filled in there unless the test chose one.
  // There is no saved placement, and `moved` is false.
  TrackedWindow tracked(const FakeWindow& w) {
    return {w.class_name, std::nullopt, w.hwnd,
            w.process_id, w.thread_id,  (w.ex_style & win32::kWsExToolWindow) != 0,
            false};
  }

  // Declared before api, which takes it by reference.
  test::ManualClock clock;
  FakeWindowApi api{clock};
};

struct FilterCase {
  const char* name;
  // Runs before the window is added and may change the window, the fake, or both.
  std::function<void(FakeWindow&, FakeWindowApi&)> change;
  bool collected;
};
// GoogleTest finds this by argument lookup and shows the case's name in a failure; without it the
// struct would be printed as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class EnumerationFilter : public WindowObservationTest,
                          public ::testing::WithParamInterface<FilterCase> {};

TEST_P(EnumerationFilter, CollectsOnlyApplicationWindowsOfOtherProcessesOnTheMonitor) {
  FakeWindow w = app();
  // Fixed in advance, because the desktop and shell cases name this handle in the fake before the
  // window is added.
  w.hwnd = 0x1000;
  GetParam().change(w, api);
  api.add(w);
  // False leaves minimized windows out, which the "minimized" case relies on.
  auto windows = enumerate_monitor_windows(api, kDesk, false);
  ASSERT_TRUE(windows.has_value()) << windows.error();
  EXPECT_EQ(windows->size(), GetParam().collected ? 1u : 0u);
}

// Each case changes one thing from a window that is collected, so a wrong result points to one
// filter. WS_EX_APPWINDOW outweighs the tool window style, and class names are compared with case,
// so "workerw" is kept where "WorkerW" is not.
const FilterCase kFilterCases[] = {
    {"plain_application_window", [](FakeWindow&, FakeWindowApi&) {}, true},
    {"hidden", [](FakeWindow& w, FakeWindowApi&) { w.visible = false; }, false},
    {"desktop_window", [](FakeWindow&, FakeWindowApi& api) { api.desktop = 0x1000; }, false},
    {"shell_window", [](FakeWindow&, FakeWindowApi& api) { api.shell = 0x1000; }, false},
    {"own_process", [](FakeWindow& w, FakeWindowApi& api) { api.own_pid = w.process_id; }, false},
    {"no_thread", [](FakeWindow& w, FakeWindowApi&) { w.thread_id = 0; }, false},
    {"other_monitor",
     [](FakeWindow& w, FakeWindowApi&) {
       // Starts at x 2000, beyond the desk's right edge at 1920, so the window is on the laptop
       // monitor.
       w.normal = {2000, 100, 2800, 700};
     },
     false},
    {"minimized", [](FakeWindow& w, FakeWindowApi&) { w.show = Show::Minimized; }, false},
    {"taskbar", [](FakeWindow& w, FakeWindowApi&) { w.class_name = "Shell_TrayWnd"; }, false},
    {"secondary_taskbar",
     [](FakeWindow& w, FakeWindowApi&) { w.class_name = "Shell_SecondaryTrayWnd"; }, false},
    {"progman", [](FakeWindow& w, FakeWindowApi&) { w.class_name = "Progman"; }, false},
    {"workerw", [](FakeWindow& w, FakeWindowApi&) { w.class_name = "WorkerW"; }, false},
    {"class_compared_by_case", [](FakeWindow& w, FakeWindowApi&) { w.class_name = "workerw"; },
     true},
    {"cloaked", [](FakeWindow& w, FakeWindowApi&) { w.cloaked = true; }, false},
    {"tool_window", [](FakeWindow& w, FakeWindowApi&) { w.ex_style = win32::kWsExToolWindow; },
     false},
    {"noactivate_window",
     [](FakeWindow& w, FakeWindowApi&) { w.ex_style = win32::kWsExNoActivate; }, false},
    {"tool_window_with_appwindow",
     [](FakeWindow& w, FakeWindowApi&) {
       w.ex_style = win32::kWsExToolWindow | win32::kWsExAppWindow;
     },
     true},
    {"empty_rectangle",
     [](FakeWindow& w, FakeWindowApi&) {
       // Left equals right, so the width is zero.
       w.normal = {100, 100, 100, 700};
     },
     false},
};
// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Filters, EnumerationFilter, ::testing::ValuesIn(kFilterCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WindowObservationTest, EnumerationKeepsOrderAndRecordsEachWindow) {
  FakeWindow tool = app({10, 10, 200, 200});
  // WS_EX_APPWINDOW gets the tool window collected, yet its record must still say that it is a
  // tool window, since that changes how its placement is read.
  tool.ex_style = win32::kWsExToolWindow | win32::kWsExAppWindow;
  tool.class_name = "Palette";
  tool.process_id = 101;
  const Hwnd first = api.add(tool).hwnd;
  const Hwnd second = api.add(app()).hwnd;
  auto windows = enumerate_monitor_windows(api, kDesk, false);
  ASSERT_TRUE(windows.has_value()) << windows.error();
  ASSERT_EQ(windows->size(), 2u);
  EXPECT_EQ((*windows)[0].hwnd, first);
  EXPECT_EQ((*windows)[0].class_name, "Palette");
  EXPECT_EQ((*windows)[0].process_id, 101u);
  EXPECT_TRUE((*windows)[0].tool_window);
  EXPECT_EQ((*windows)[1].hwnd, second);
  EXPECT_FALSE((*windows)[1].tool_window);
  EXPECT_FALSE((*windows)[1].moved);
  ASSERT_TRUE((*windows)[1].saved.has_value());
  EXPECT_EQ((*windows)[1].saved->state, WindowGoalState::Normal);
  EXPECT_EQ((*windows)[1].saved->normal, (Rect{100, 100, 900, 700}));
  // The saved monitor rectangle is the whole monitor, not the work area that ends at 1040.
  EXPECT_EQ((*windows)[1].saved->monitor_rect, (Rect{0, 0, 1920, 1080}));
}

TEST_F(WindowObservationTest, MinimizedWindowIsCollectedAsMinimizedWhenAsked) {
  FakeWindow w = app();
  w.show = Show::Minimized;
  api.add(w);
  auto windows = enumerate_monitor_windows(api, kDesk, true);
  ASSERT_TRUE(windows.has_value()) << windows.error();
  ASSERT_EQ(windows->size(), 1u);
  EXPECT_EQ((*windows)[0].saved->state, WindowGoalState::Minimized);
  // The saved rectangle is the one the window would be restored to, not where it is while
  // minimized.
  EXPECT_EQ((*windows)[0].saved->normal, (Rect{100, 100, 900, 700}));
}

TEST_F(WindowObservationTest, GetWindowRectFailureStopsWithItsCodeAndSkipsWithout) {
  api.add(app());
  // A failure that leaves no error code skips the window and the enumeration goes on; a failure
  // with a code, as below, ends it with an error.
  api.fail_get_window_rect_silently = true;
  auto skipped = enumerate_monitor_windows(api, kDesk, false);
  ASSERT_TRUE(skipped.has_value()) << skipped.error();
  EXPECT_TRUE(skipped->empty());

  api.fail_get_window_rect_silently = false;
  api.fail_get_window_rect = 1400;
  auto failed = enumerate_monitor_windows(api, kDesk, false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(),
            "GetWindowRect failed for pid 100 class App: " + system_error_text(1400));
}

// With no window in the fake, the message can only come from the enumeration call itself.
TEST_F(WindowObservationTest, EnumWindowsFailureIsReported) {
  api.fail_enum_windows = 5;
  auto failed = enumerate_monitor_windows(api, kDesk, false);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "EnumWindows failed: " + system_error_text(5));
}

TEST_F(WindowObservationTest, ReusedOrClosedHandleIsGone) {
  // The reference reaches into the fake, so the edits below change the window that observe_window
  // sees, while `window` keeps the identity recorded at the start.
  FakeWindow& w = api.add(app());
  const TrackedWindow window = tracked(w);
  ASSERT_TRUE(observe_window(api, window).value().has_value());

  // Each difference is put back before the next is made, so every check rests on one mismatch:
  // class, then thread, then a closed handle.
  w.class_name = "Other";
  EXPECT_FALSE(is_same_window(api, window));
  // A window that is gone is a successful result without a value, not an error.
  EXPECT_EQ(observe_window(api, window), Observed(std::nullopt));
  w.class_name = window.class_name;
  w.thread_id = 201;
  EXPECT_EQ(observe_window(api, window), Observed(std::nullopt));
  w.thread_id = window.thread_id;
  w.alive = false;
  EXPECT_EQ(observe_window(api, window), Observed(std::nullopt));
}

TEST_F(WindowObservationTest, ObservationErrorCarriesTheWindowSuffix) {
  const TrackedWindow window = tracked(api.add(app()));
  api.fail_get_window_rect = 5;
  // The suffix comes from the recorded window, so the message names it even though the observation
  // failed.
  EXPECT_EQ(observe_window(api, window),
            Observed(std::unexpected("GetWindowRect failed: " + system_error_text(5) +
                                     " (pid 100, class App)")));
}

TEST(SavedPlacement, MaximizedAndMinimizedKeepTheirRestoredRectangleInScreenCoordinates) {
  // A taskbar along the top: workspace coordinates are 40 pixels above screen ones.
  const MonitorInfo monitor{{0, 0, 1920, 1080}, {0, 40, 1920, 1080}, 1};
  WindowObservation o;
  o.outer = {0, 40, 1920, 1080};
  o.zoomed = true;
  // Windows gives this rectangle in workspace coordinates for ordinary windows. The work area
  // starts 40 below the monitor's top, so 60 becomes 100 and 660 becomes 700, while x stays as it
  // is.
  o.placement.normal_position = {100, 60, 900, 660};
  TrackedWindow window;
  auto saved = saved_placement(window, o, monitor);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->state, WindowGoalState::Maximized);
  EXPECT_EQ(saved->normal, (Rect{100, 100, 900, 700}));
  EXPECT_EQ(saved->placement, o.placement);

  // For a tool window the same rectangle is already in screen coordinates, so nothing is added and
  // 60 and 660 stay.
  window.tool_window = true;
  o.zoomed = false;
  o.iconic = true;
  saved = saved_placement(window, o, monitor);
  EXPECT_EQ(saved->state, WindowGoalState::Minimized);
  EXPECT_EQ(saved->normal, (Rect{100, 60, 900, 660}));
}

struct TargetCase {
  const char* name;
  // Empty stands for a window whose placement was not recorded, which must take the cascade.
  std::optional<SavedPlacement> saved;
  MonitorInfo destination;
  // The window's place in the cascade and the number of windows sharing it; the first place is 0.
  std::uint32_t index, count;
  Rect expected;
};
// Prints the name in place of the struct's bytes when a case fails.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class TargetRect : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetRect, MapsProportionallyOrCascades) {
  TrackedWindow window;
  window.saved = GetParam().saved;
  EXPECT_EQ(
      target_rect_for_window(window, GetParam().destination, GetParam().index, GetParam().count),
      GetParam().expected);
}

// The first rectangle is the window and the second the monitor it was on; mapping needs both to
// work out the proportions.
SavedPlacement saved_at(Rect normal, Rect monitor) {
  return {normal, monitor, {}, WindowGoalState::Normal};
}
// Same rectangles as the fixture's laptop monitor, so a goal built for it can also be probed for
// DPI in the fake.
const MonitorInfo kWide{{1920, 0, 4480, 1440}, {1920, 0, 4480, 1392}, 0};
// The work area is 40 shorter than the monitor, which shows that the cascade uses the work area:
// three quarters of 1920 by 1040 is 1440 by 780, and centred that starts at 240, 130.
const MonitorInfo kWork1040{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1};

// The proportional case scales by whole monitors: 2560 / 1920 and 1440 / 1080 are both 4/3, so
// left 100 becomes 1920 + 133 = 2053 and bottom 700 becomes 933. A window that starts at -50 hangs
// over its old monitor and gets the centred rectangle instead. With three windows the steps are 32
// pixels around the centre: left 208, 240 and 272, top 98, 130 and 162.
const TargetCase kTargetCases[] = {
    {"proportional",
     saved_at({100, 100, 900, 700}, {0, 0, 1920, 1080}),
     kWide,
     0,
     1,
     {2053, 133, 3120, 933}},
    {"hanging_over_its_monitor_cascades",
     saved_at({-50, 100, 900, 700}, {0, 0, 1920, 1080}),
     kWork1040,
     0,
     1,
     {240, 130, 1680, 910}},
    {"no_saved_placement_centres", std::nullopt, kWork1040, 0, 1, {240, 130, 1680, 910}},
    {"cascade_first_of_three", std::nullopt, kWork1040, 0, 3, {208, 98, 1648, 878}},
    {"cascade_second_of_three", std::nullopt, kWork1040, 1, 3, {240, 130, 1680, 910}},
    {"cascade_third_of_three", std::nullopt, kWork1040, 2, 3, {272, 162, 1712, 942}},
};
INSTANTIATE_TEST_SUITE_P(Targets, TargetRect, ::testing::ValuesIn(kTargetCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WindowObservationTest, DestinationDpiProbesOnlyForPerMonitorAwareWindows) {
  FakeWindow unaware = app();
  unaware.per_monitor_aware = false;
  unaware.dpi = 144;
  const TrackedWindow keeps = tracked(api.add(unaware));
  // The window's own 144 comes back, not the destination's 192, and the thread's DPI context was
  // not touched.
  EXPECT_EQ(destination_dpi(api, keeps, {1920, 0, 4480, 1440}), 144u);
  EXPECT_EQ(api.thread_context_changes, 0u);

  FakeWindow aware = app({200, 200, 600, 600});
  aware.hwnd = 0x2000;
  const TrackedWindow takes = tracked(api.add(aware));
  EXPECT_EQ(destination_dpi(api, takes, {1920, 0, 4480, 1440}), 192u);
  // The probe must run in a per-monitor aware context, or Windows would report a DPI adapted to
  // the calling thread.
  EXPECT_EQ(api.probe_context, win32::kDpiAwarenessContextPerMonitorAwareV2);
  // Checked after the successful probe and again after the failed one, so the thread's context is
  // put back on both paths.
  EXPECT_EQ(api.thread_context, -1);

  api.fail_probe = 8;
  EXPECT_EQ(destination_dpi(api, takes, {1920, 0, 4480, 1440}),
            (std::expected<std::uint32_t, std::string>(std::unexpected(
                "query destination DPI: " + system_error_text(8) + " (pid 100, class App)"))));
  EXPECT_EQ(api.thread_context, -1);
}

// In the first two checks the opposite edge would overflow too, so they also fix the order: left
// is reported before right, and top before bottom. The other two start that edge at 0, where only
// the far one overflows.
TEST(OffsetRect, EachEdgeReportsItsOverflow) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(offset_rect({kMax, 0, kMax, 0}, 1, 0).error(),
            "window rectangle left coordinate overflowed");
  EXPECT_EQ(offset_rect({0, kMax, 0, kMax}, 0, 1).error(),
            "window rectangle top coordinate overflowed");
  EXPECT_EQ(offset_rect({0, 0, kMax, 0}, 1, 0).error(),
            "window rectangle right coordinate overflowed");
  EXPECT_EQ(offset_rect({0, 0, 0, kMax}, 0, 1).error(),
            "window rectangle bottom coordinate overflowed");
  EXPECT_EQ(offset_rect({1, 2, 3, 4}, -1, 10), (Rect{0, 12, 2, 14}));
}

TEST(GoalSatisfied, MinimizedGoalAcceptsOnePixelOfPositionButNoOtherSize) {
  WindowGoal goal = state_goal(WindowGoalState::Minimized);
  goal.normal = Rect{100, 100, 900, 700};
  WindowObservation o;
  o.iconic = true;
  // Passes false and 0, so the monitor plays no part in these checks.
  const auto with_normal = [&](Rect r) {
    o.placement.normal_position = r;
    return goal_satisfied(goal, o, false, 0);
  };
  // Moved by 1 and -1 but still 800 by 600. The next three fail by a shift of 2, a width of 801
  // and a width of zero.
  EXPECT_TRUE(with_normal({101, 99, 901, 699}));
  EXPECT_FALSE(with_normal({102, 100, 902, 700}));
  EXPECT_FALSE(with_normal({100, 100, 901, 700}));
  EXPECT_FALSE(with_normal({100, 100, 100, 700}));
  // The same goal as a normal window loses the one-pixel allowance: 101 no longer passes for 100.
  goal.state = WindowGoalState::Normal;
  o.iconic = false;
  // Far from the wanted rectangle on purpose: the goal names no outer rectangle, so this one must
  // not matter.
  o.outer = {1, 1, 2, 2};
  o.monitor = kDesk;
  EXPECT_FALSE(with_normal({101, 100, 901, 700}));
  EXPECT_TRUE(with_normal({100, 100, 900, 700}));
  // With true, the observed monitor must equal the last argument, so neither null nor another
  // monitor is accepted.
  EXPECT_FALSE(goal_satisfied(goal, o, true, 0));
  EXPECT_FALSE(goal_satisfied(goal, o, true, kLaptop));
  EXPECT_TRUE(goal_satisfied(goal, o, true, kDesk));
}

TEST_F(WindowObservationTest, GoalOfAWindowFollowsItsSavedState) {
  FakeWindow w = app();
  TrackedWindow window = tracked(api.add(w));
  const Rect target{2053, 133, 3120, 933};
  window.saved = saved_at({100, 100, 900, 700}, {0, 0, 1920, 1080});
  // The DPI of 192 is found by probing the fake's laptop monitor, which has the rectangle of
  // kWide.
  WindowGoal expected = state_goal(WindowGoalState::Normal, kWide.monitor, 192u);
  // A normal window's goal takes only the top left corner of the target.
  expected.position = Point{2053, 133};
  EXPECT_EQ(goal_for_window(api, window, target, kWide), expected);
  window.saved->state = WindowGoalState::Minimized;
  window.saved->placement.flags = win32::kWpfRestoreToMaximized;
  // A minimized window's goal has no DPI and takes the whole target as its restored rectangle. The
  // flag in the saved placement turns into restore_to_maximized.
  expected = state_goal(WindowGoalState::Minimized, kWide.monitor);
  expected.normal = target;
  expected.restore_to_maximized = true;
  EXPECT_EQ(goal_for_window(api, window, target, kWide), expected);
}

TEST_F(WindowObservationTest, DefaultTargetFallsBackToThePrimaryDisplay) {
  const auto displays = [](std::vector<std::pair<display::Rect, bool>> rows) -> ReadDisplays {
    // Captures the rows by copy, because the reader is called after this lambda and its argument
    // are gone.
    return [rows] {
      display::DisplayList list;
      for (const auto& [rect, primary] : rows) {
        display::Display d;
        d.rect = rect;
        d.primary = primary;
        list.push_back(d);
      }
      return std::expected<display::DisplayList, display::DisplayReadError>(list);
    };
  };
  const Rect nowhere{-5000, -5000, -4000, -4000};
  // The rectangle lies on the laptop monitor, so an empty display list does no harm: the list
  // matters only when no monitor is found.
  EXPECT_EQ(default_window_target(api, {2000, 10, 2100, 110}, displays({})), api.monitors[1].info);
  // The primary display is listed second, so taking the first row would give the wrong monitor.
  EXPECT_EQ(
      default_window_target(api, nowhere,
                            displays({{{1920, 0, 4480, 1440}, false}, {{0, 0, 1920, 1080}, true}})),
      api.monitors[0].info);
  EXPECT_EQ(default_window_target(api, nowhere, displays({{{1920, 0, 4480, 1440}, false}})).error(),
            "default target and primary display are unavailable");
  // A primary display is not enough; its rectangle must also lie on a monitor.
  EXPECT_EQ(default_window_target(api, nowhere, displays({{{-9000, 0, -8000, 100}, true}})).error(),
            "primary window target rectangle is not attached to a monitor");
  const ReadDisplays broken = [] {
    return std::expected<display::DisplayList, display::DisplayReadError>(std::unexpected(
        display::DisplayReadError::failure("QueryDisplayConfig failed with Win32 error 31")));
  };
  // The reader's message is passed on unchanged.
  EXPECT_EQ(default_window_target(api, nowhere, broken).error(),
            "QueryDisplayConfig failed with Win32 error 31");
}

TEST(WindowRendering, RendersRecordsOptionalsAndResults) {
  WindowObservation o;
  o.outer = {1, 2, 3, 4};
  // Each member has its own value where it can, so two fields swapped in the rendering would show.
  o.placement = {44, 2, 3, {-1, -1}, {5, 6}, {7, 8, 9, 10}};
  o.monitor = 0x10001;
  o.dpi = 96;
  o.zoomed = true;
  EXPECT_EQ(render(Observed(o)),
            "Ok(Some(WindowObservation { outer: RECT { left: 1, top: 2, right: 3, bottom: 4 }, "
            "placement: WINDOWPLACEMENT { length: 44, flags: WINDOWPLACEMENT_FLAGS(2), showCmd: 3, "
            "ptMinPosition: POINT { x: -1, y: -1 }, ptMaxPosition: POINT { x: 5, y: 6 }, "
            "rcNormalPosition: RECT { left: 7, top: 8, right: 9, bottom: 10 } }, "
            "monitor: HMONITOR(0x10001), dpi: 96, iconic: false, zoomed: true }))");
  EXPECT_EQ(render(Observed(std::nullopt)), "Ok(None)");
  // Quotes inside the message are not escaped.
  EXPECT_EQ(render(Observed(std::unexpected("gone \"away\""))), "Err(\"gone \"away\"\")");
  // No monitor but a DPI, so that both the empty and the filled form of an optional are rendered.
  WindowGoal goal = state_goal(WindowGoalState::Minimized, std::nullopt, 120u);
  goal.position = Point{3, 4};
  goal.restore_to_maximized = false;
  EXPECT_EQ(
      render(goal),
      "WindowGoal { state: Minimized, monitor: None, dpi: Some(120), outer: None, "
      "normal: None, position: Some(POINT { x: 3, y: 4 }), restore_to_maximized: Some(false) }");
  // Handles are written in lower-case hexadecimal.
  EXPECT_EQ(render_hwnd(0xABC), "HWND(0xabc)");
}

TEST_F(WindowObservationTest, LogLineNamesTheWindowTargetAndObservation) {
  vorn::test::DiagnosticsCapture capture;
  // As the first window in this fake it gets the handle 0x1000, which the expected text spells
  // out.
  TrackedWindow window = tracked(api.add(app()));
  window.moved = true;
  log_window_state(api, "window-test", window, Rect{1, 2, 3, 4});
  const auto records = capture.records("windows", "window-test");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, diagnostics::Level::Debug);
  // The last part is rendered from a second observation, which matches because nothing changes the
  // window in between.
  EXPECT_EQ(records[0].message,
            "pid=100 hwnd=HWND(0x1000) class=App target=Some(RECT { left: 1, top: 2, right: 3, "
            "bottom: 4 }) moved=true actual=" +
                render(observe_window(api, window)));
}

}  // namespace
}  // namespace vorn::window_migration
