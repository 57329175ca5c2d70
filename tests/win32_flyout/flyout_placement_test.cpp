#include "win32_flyout/flyout_placement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vorn::win32_flyout {
namespace {

constexpr ScreenRect kMonitor{0, 0, 1920, 1080};
constexpr WindowSize kWindow{384, 544};

struct PlacementCase {
  const char* name;
  ScreenPoint anchor;
  MonitorArea area;
  WindowSize size;
  ScreenPoint expected;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, StandsBesideTheEdgeAndInsideTheWorkArea) {
  const PlacementCase& c = GetParam();
  const ScreenPoint placed = flyout_position(c.anchor, c.area, c.size);
  EXPECT_EQ(placed.x, c.expected.x);
  EXPECT_EQ(placed.y, c.expected.y);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, Placement,
    ::testing::Values(
        // Taskbars: centred on the anchor along the bar, 8 pixels off the work area's edge.
        PlacementCase{"taskbar_bottom",
                      {1500, 1060},
                      {kMonitor, {0, 0, 1920, 1040}},
                      kWindow,
                      {1500 - 192, 1040 - 544 - 8}},
        PlacementCase{
            "taskbar_top", {900, 20}, {kMonitor, {0, 40, 1920, 1080}}, kWindow, {900 - 192, 48}},
        PlacementCase{
            "taskbar_left", {20, 700}, {kMonitor, {48, 0, 1920, 1080}}, kWindow, {56, 700 - 272}},
        PlacementCase{"taskbar_right",
                      {1900, 600},
                      {kMonitor, {0, 0, 1872, 1080}},
                      kWindow,
                      {1872 - 384 - 8, 600 - 272}},
        // Near the screen's corner the window is pulled back inside the work area.
        PlacementCase{"bottom_near_right_corner",
                      {1910, 1060},
                      {kMonitor, {0, 0, 1920, 1040}},
                      kWindow,
                      {1920 - 384, 488}},
        PlacementCase{"bottom_near_left_corner",
                      {10, 1060},
                      {kMonitor, {0, 0, 1920, 1040}},
                      kWindow,
                      {0, 488}},
        // An auto-hidden taskbar: the monitor edge nearest to the anchor.
        PlacementCase{"whole_monitor_right",
                      {1915, 500},
                      {kMonitor, kMonitor},
                      kWindow,
                      {1920 - 384 - 8, 500 - 272}},
        PlacementCase{"whole_monitor_left", {3, 500}, {kMonitor, kMonitor}, kWindow, {8, 228}},
        PlacementCase{"whole_monitor_top", {960, 2}, {kMonitor, kMonitor}, kWindow, {768, 8}},
        PlacementCase{"whole_monitor_bottom",
                      {960, 1078},
                      {kMonitor, kMonitor},
                      kWindow,
                      {768, 1080 - 544 - 8}},
        // Ties: right only when strictly nearest, left before top and bottom only when strictly
        // nearer, top when level with bottom.
        PlacementCase{"tie_right_and_bottom_goes_bottom",
                      {1910, 1070},
                      {kMonitor, kMonitor},
                      kWindow,
                      {1920 - 384, 1080 - 544 - 8}},
        PlacementCase{"tie_left_and_top_goes_top", {5, 5}, {kMonitor, kMonitor}, kWindow, {0, 8}},
        PlacementCase{"tie_top_and_bottom_goes_top",
                      {960, 540},
                      {{0, 0, 1920, 1080}, kMonitor},
                      {100, 100},
                      {910, 8}},
        // Odd sizes: the halves truncate toward zero.
        PlacementCase{"odd_size_halves",
                      {1001, 1060},
                      {kMonitor, {0, 0, 1920, 1040}},
                      {385, 545},
                      {1001 - 192, 1040 - 545 - 8}},
        // Larger than the work area: at its left and top edges.
        PlacementCase{"larger_than_work_area",
                      {960, 1060},
                      {kMonitor, {0, 0, 1920, 1040}},
                      {2400, 1200},
                      {0, 0}},
        // A monitor left of and above the primary: negative coordinates throughout.
        PlacementCase{"negative_monitor_bottom",
                      {-500, -60},
                      {{-2560, -1440, 0, 0}, {-2560, -1440, 0, -48}},
                      kWindow,
                      {-500 - 192, -48 - 544 - 8}},
        PlacementCase{"negative_monitor_clamped_right",
                      {-10, -60},
                      {{-2560, -1440, 0, 0}, {-2560, -1440, 0, -48}},
                      kWindow,
                      {-384, -600}}),
    [](const ::testing::TestParamInfo<PlacementCase>& case_info) { return case_info.param.name; });

TEST(AnchorPointTest, HalvesTruncateTowardZero) {
  EXPECT_EQ(anchor_point({10, 20, 21, 31}), (ScreenPoint{15, 25}));
  EXPECT_EQ(anchor_point({-21, -31, -10, -20}), (ScreenPoint{-16, -26}));
  EXPECT_EQ(anchor_point({7, 9, 8, 10}), (ScreenPoint{7, 9}));  // the cursor's one pixel
}

}  // namespace
}  // namespace vorn::win32_flyout
