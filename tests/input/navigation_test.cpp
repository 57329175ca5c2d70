#include "input/navigation.h"

#include <gtest/gtest.h>

namespace vorn::input {
namespace {

// The virtual monitor is shown on the desk display; the laptop lies left of the virtual
// monitor, another monitor right of it and one below it.
constexpr Rect kDesk{0, 0, 2560, 1440};
constexpr Rect kVirtual{4480, 0, 6400, 1080};
constexpr Rect kLaptop{2560, 0, 4480, 1200};
constexpr Rect kRight{6400, 0, 8320, 1080};
constexpr Rect kBelow{4480, 1080, 6400, 2160};

std::vector<NavigationEntry> layout() {
  return {{kLaptop, kLaptop}, {kVirtual, kDesk}, {kRight, kRight}, {kBelow, kBelow}};
}

ScreenshotNavigation on_desk(HeldButtons held = 0) {
  auto navigation = ScreenshotNavigation::create(layout(), {1000, 700}, held);
  EXPECT_TRUE(navigation.has_value());
  EXPECT_EQ(navigation->current(), 1u);
  return *navigation;
}

TEST(ScreenshotNavigationCreate, RefusesBrokenEntriesAndACursorOffEveryEntry) {
  EXPECT_FALSE(ScreenshotNavigation::create({{{0, 0, 0, 10}, kDesk}}, {0, 0}, 0));
  EXPECT_FALSE(ScreenshotNavigation::create({{kDesk, {0, 0, 10, 0}}}, {0, 0}, 0));
  EXPECT_FALSE(
      ScreenshotNavigation::create({{kDesk, kDesk}, {{2559, 0, 3000, 10}, kLaptop}}, {0, 0}, 0));
  EXPECT_FALSE(
      ScreenshotNavigation::create({{kVirtual, kDesk}, {kLaptop, {2559, 0, 3000, 10}}}, {0, 0}, 0));
  EXPECT_FALSE(ScreenshotNavigation::create(layout(), {-1, 0}, 0));
}

TEST(ScreenshotNavigationCreate, FindsTheCursorOnAMonitorBeforeAnAppearance) {
  // The cursor at (5000, 100) is on the virtual monitor itself; at (100, 100) only on the
  // desk display showing it.
  auto on_monitor = ScreenshotNavigation::create(
      {{kLaptop, kLaptop}, {{0, 0, 100, 100}, {5000, 0, 5100, 200}}, {kVirtual, kDesk}},
      {5000, 100}, 0);
  ASSERT_TRUE(on_monitor.has_value());
  EXPECT_EQ(on_monitor->current(), 2u);
  auto on_appearance = ScreenshotNavigation::create(layout(), {100, 100}, 4);
  ASSERT_TRUE(on_appearance.has_value());
  EXPECT_EQ(on_appearance->current(), 1u);
  EXPECT_EQ(on_appearance->held_buttons, 4);
  EXPECT_EQ(on_appearance->last_transition, std::nullopt);
}

TEST(ScreenshotNavigation, StartPointStaysOffTheOuterPixels) {
  const ScreenshotNavigation navigation = on_desk();
  // On the virtual monitor: carried onto the desk display, then one pixel in from its edges.
  EXPECT_EQ(navigation.navigation_start_point({6399, 1079}), (Point{2558, 1438}));
  EXPECT_EQ(navigation.navigation_start_point({5440, 540}), (Point{1280, 720}));
  // Elsewhere: clamped into the desk display.
  EXPECT_EQ(navigation.navigation_start_point({0, 0}), (Point{1, 1}));
  EXPECT_EQ(navigation.navigation_start_point({-30, 700}), (Point{1, 700}));

  auto narrow = ScreenshotNavigation::create({{{0, 0, 2, 2}, {0, 0, 2, 2}}}, {0, 0}, 0);
  ASSERT_TRUE(narrow.has_value());
  EXPECT_EQ(narrow->navigation_start_point({5, 5}), (Point{1, 1}));
}

struct CrossCase {
  const char* name;
  Point old_position;
  Point new_position;
  Point expected;
  std::size_t entry;  // current afterwards
};

void PrintTo(const CrossCase& c, std::ostream* out) { *out << c.name; }

class CrossEdge : public testing::TestWithParam<CrossCase> {};

TEST_P(CrossEdge, FollowsTheDesktopLayout) {
  const CrossCase& c = GetParam();
  ScreenshotNavigation navigation = on_desk();
  EXPECT_EQ(navigation.cross_edge(c.new_position, c.old_position), c.expected);
  EXPECT_EQ(navigation.current(), c.entry);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, CrossEdge,
    testing::Values(
        // 720 of 1440 on the desk is 540 of 1080 on the monitor to the right; the landing x
        // is one pixel in from that monitor's left edge.
        CrossCase{"right_onto_the_right_neighbour", {2559, 720}, {2560, 720}, {6401, 540}, 2},
        CrossCase{"far_push_right_projected", {2559, 720}, {2575, 720}, {6411, 540}, 2},
        CrossCase{"left_onto_the_laptop", {0, 720}, {-3, 720}, {4478, 540}, 0},
        CrossCase{"down_onto_the_monitor_below", {1280, 1439}, {1280, 1441}, {5440, 1081}, 3},
        CrossCase{"up_has_no_neighbour", {1280, 0}, {1280, -5}, {1280, 0}, 1},
        CrossCase{"inside_no_crossing", {100, 100}, {200, 150}, {200, 150}, 1},
        CrossCase{"moving_away_from_the_edge", {2559, 720}, {2558, 720}, {2558, 720}, 1},
        // Right and bottom are reached at t = 0.5: the earlier edge, right, is crossed.
        CrossCase{"diagonal_tie_crosses_right", {2558, 1438}, {2560, 1440}, {6401, 1079}, 2},
        // Bottom is reached first (t = 0.25 against 0.5).
        CrossCase{"diagonal_bottom_first", {2557, 1438}, {2561, 1442}, {6399, 1081}, 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ScreenshotNavigation, NoTransitionWhileAButtonIsHeld) {
  ScreenshotNavigation navigation = on_desk(1);
  EXPECT_EQ(navigation.cross_edge({2600, 720}, {2559, 720}), (Point{2559, 720}));
  EXPECT_EQ(navigation.step_over_edge(5, 0, {2559, 720}), (Point{2559, 720}));
  EXPECT_EQ(navigation.current(), 1u);
}

TEST(ScreenshotNavigation, APushAgainstAClippedEdgeCrosses) {
  ScreenshotNavigation navigation = on_desk();
  EXPECT_EQ(navigation.step_over_edge(-4, 0, {1000, 720}), (Point{1000, 720}));
  EXPECT_EQ(navigation.step_over_edge(0, -4, {1000, 0}), (Point{1000, 0}));
  EXPECT_EQ(navigation.current(), 1u);
  EXPECT_EQ(navigation.step_over_edge(4, 0, {2559, 720}), (Point{6401, 540}));
  EXPECT_EQ(navigation.current(), 2u);
}

}  // namespace
}  // namespace vorn::input
