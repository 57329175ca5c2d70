/*
 * Tests the decision whether a mouse press hides the flyout, using plain facts and made-up handles
 * instead of real windows. Each case starts from ordinary(), whose answer is false, applies its
 * own change and asks press_dismisses_flyout about one point. A case expecting true therefore
 * shows that its change or its point is enough. Several cases expecting false pick a target that
 * would otherwise dismiss, so that the guard under test decides the answer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "win32_flyout/flyout.h"

namespace vorn::win32_flyout {
namespace {

// The handles only need to differ from each other and from 0, which stands for no window in the
// cases below.
constexpr NativeHandle kFlyout = 0x100;
constexpr NativeHandle kDesktop = 0x10;
constexpr NativeHandle kShell = 0x20;
constexpr NativeHandle kOther = 0x300;
constexpr ScreenRect kMonitor{0, 0, 1920, 1080};
// Lies outside the flyout, icon and meter rectangles of ordinary(), so cases using it depend on
// the other facts.
constexpr ScreenPoint kPress{500, 400};

// A press on an ordinary window beside the flyout: nothing that hides it.
ClickFacts ordinary() {
  ClickFacts facts;
  facts.window = kFlyout;
  facts.window_rect = ScreenRect{1500, 480, 1884, 1024};
  // Icon and meter both lie in the monitor's bottom 40 rows, with a gap between x 1780 and 1800
  // that belongs to neither.
  facts.icon_rect = ScreenRect{1800, 1040, 1840, 1080};
  facts.meter_rect = ScreenRect{1700, 1040, 1780, 1080};
  facts.target = kOther;
  facts.desktop = kDesktop;
  facts.shell = kShell;
  facts.target_class = "Notepad";
  // Covers only part of the monitor; a frame filling it would dismiss by itself.
  facts.target_frame = ScreenRect{100, 100, 900, 700};
  facts.monitor = kMonitor;
  return facts;
}

struct ClickCase {
  const char* name;
  // Edits a fresh copy of the ordinary facts, so no case affects another.
  std::function<void(ClickFacts&)> change;
  ScreenPoint press;
  bool dismisses;
};
// Makes a failure show the case's name instead of the raw bytes of the struct.
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class Click : public ::testing::TestWithParam<ClickCase> {};

TEST_P(Click, HidesOnlyForTheDesktopTaskbarsAndFullScreenWindows) {
  ClickFacts facts = ordinary();
  GetParam().change(facts);
  EXPECT_EQ(press_dismisses_flyout(facts, GetParam().press), GetParam().dismisses);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores. The points probe the edges: x 1884 equals the flyout's right edge and is already
// outside, (1839, 1079) is the icon's last pixel, and x 1699 is one pixel left of the meter, where
// the taskbar dismisses again.
INSTANTIATE_TEST_SUITE_P(
    Facts, Click,
    ::testing::Values(
        ClickCase{"ordinary_window", [](ClickFacts&) {}, kPress, false},
        ClickCase{"no_native_handle",
                  [](ClickFacts& f) {
                    f.window = 0;
                    // A press on the desktop normally dismisses, so the false answer comes from
                    // the missing flyout handle.
                    f.target = kDesktop;
                  },
                  kPress, false},
        ClickCase{"window_rect_unknown",
                  [](ClickFacts& f) {
                    f.window_rect.reset();
                    f.target = kDesktop;
                  },
                  kPress, false},
        // Insideness: left and top inclusive, right and bottom exclusive.
        ClickCase{"inside_flyout_top_left",
                  [](ClickFacts& f) { f.target = kDesktop; },
                  {1500, 480},
                  false},
        ClickCase{
            "just_right_of_flyout", [](ClickFacts& f) { f.target = kDesktop; }, {1884, 600}, true},
        ClickCase{"on_icon",
                  [](ClickFacts& f) { f.target_class = "Shell_TrayWnd"; },
                  {1839, 1079},
                  false},
        ClickCase{"on_meter",
                  [](ClickFacts& f) { f.target_class = "Shell_TrayWnd"; },
                  {1700, 1040},
                  false},
        ClickCase{"on_taskbar_beside_meter",
                  [](ClickFacts& f) { f.target_class = "Shell_TrayWnd"; },
                  {1699, 1040},
                  true},
        ClickCase{"no_window_under_point", [](ClickFacts& f) { f.target = 0; }, kPress, false},
        ClickCase{"flyout_under_point", [](ClickFacts& f) { f.target = kFlyout; }, kPress, false},
        ClickCase{"desktop_window", [](ClickFacts& f) { f.target = kDesktop; }, kPress, true},
        ClickCase{"shell_window", [](ClickFacts& f) { f.target = kShell; }, kPress, true},
        ClickCase{"taskbar", [](ClickFacts& f) { f.target_class = "Shell_TrayWnd"; }, kPress, true},
        ClickCase{"secondary_taskbar",
                  [](ClickFacts& f) { f.target_class = "Shell_SecondaryTrayWnd"; }, kPress, true},
        ClickCase{"progman", [](ClickFacts& f) { f.target_class = "Progman"; }, kPress, true},
        ClickCase{"worker_w", [](ClickFacts& f) { f.target_class = "WorkerW"; }, kPress, true},
        ClickCase{"class_compared_exactly", [](ClickFacts& f) { f.target_class = "workerw"; },
                  kPress, false},
        ClickCase{"class_unknown", [](ClickFacts& f) { f.target_class.reset(); }, kPress, false},
        ClickCase{"maximised", [](ClickFacts& f) { f.target_zoomed = true; }, kPress, true},
        ClickCase{"frame_covers_monitor",
                  [](ClickFacts& f) {
                    // A frame exactly equal to the monitor already counts as covering it.
                    f.target_frame = ScreenRect{0, 0, 1920, 1080};
                  },
                  kPress, true},
        ClickCase{"frame_beyond_monitor",
                  [](ClickFacts& f) {
                    // Reaches 8 pixels past every edge, so the check must be for covering, not for
                    // equality.
                    f.target_frame = ScreenRect{-8, -8, 1928, 1088};
                  },
                  kPress, true},
        ClickCase{"frame_one_pixel_short",
                  [](ClickFacts& f) {
                    // With an exclusive bottom of 1079, the pixel row 1079 stays uncovered.
                    f.target_frame = ScreenRect{0, 0, 1920, 1079};
                  },
                  kPress, false},
        ClickCase{"frame_unknown", [](ClickFacts& f) { f.target_frame.reset(); }, kPress, false},
        ClickCase{"monitor_unknown",
                  [](ClickFacts& f) {
                    // The same frame dismisses when the monitor is known; without one there is
                    // nothing to compare it with.
                    f.target_frame = ScreenRect{0, 0, 1920, 1080};
                    f.monitor.reset();
                  },
                  kPress, false}),
    [](const ::testing::TestParamInfo<ClickCase>& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace vorn::win32_flyout
