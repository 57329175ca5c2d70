/*
 * Checks how NavigationMap turns guard registrations and a monitor list into the area the cursor
 * may use, and how it moves a point out of a covered monitor. Refused inputs give no map, accepted
 * ones give the uncovered monitors, the target and source pairs and a bounding box. The clamp
 * cases go through build first, so their layouts have to be ones that build accepts. Rectangles
 * are written left, top, right, bottom, with the right and bottom edges exclusive.
 */
#include "input/boundary.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vorn::input {
namespace {

// The desk display (covered by a mirror), the laptop right of it and a virtual monitor right
// of the laptop.
constexpr Rect kDesk{0, 0, 2560, 1440};
constexpr Rect kLaptop{2560, 0, 5440, 1800};
constexpr Rect kVirtual{5440, 0, 7360, 1080};
const std::vector<Rect> kLayout{kDesk, kLaptop, kVirtual};

// A registration is written as window, target, source: the covered monitor comes before the one
// that stays usable.
struct BuildCase {
  // Becomes the suffix of the test name, so it has to be unique in its suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<GuardRegistration> registrations;
  // nullopt means the monitors are not known, an empty vector that there are none; build refuses
  // both.
  std::optional<std::vector<Rect>> monitors;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// BuildCase. A failure then shows the case name instead of raw bytes.
void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.name; }

class RefusedLayout : public testing::TestWithParam<BuildCase> {};

TEST_P(RefusedLayout, YieldsNoMap) {
  EXPECT_FALSE(NavigationMap::build(GetParam().registrations, GetParam().monitors).has_value());
}

// Each case departs in one respect from {1, kDesk, kVirtual} on kLayout, which build accepts, so a
// refusal can be traced to that difference. Rectangles have to match a monitor exactly: a source
// ending at 1000 instead of 1080, or a target ending at 2559 instead of 2560, is enough to fail.
// The zero-width monitor at 8000 spoils the layout although no registration refers to it. The last
// three keep the first registration valid and reuse one of its monitors in the second.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RefusedLayout,
    testing::Values(BuildCase{"monitors_unknown", {{1, kDesk, kVirtual}}, std::nullopt},
                    BuildCase{"no_monitors", {{1, kDesk, kVirtual}}, std::vector<Rect>{}},
                    BuildCase{"no_registration", {}, kLayout},
                    BuildCase{"empty_monitor",
                              {{1, kDesk, kVirtual}},
                              std::vector<Rect>{kDesk, kLaptop, kVirtual, {8000, 0, 8000, 100}}},
                    BuildCase{"source_not_a_monitor", {{1, kDesk, {5440, 0, 7360, 1000}}}, kLayout},
                    BuildCase{"target_not_a_monitor", {{1, {0, 0, 2559, 1440}, kVirtual}}, kLayout},
                    BuildCase{"source_is_its_own_target", {{1, kDesk, kDesk}}, kLayout},
                    BuildCase{"second_target_is_first_source",
                              {{1, kDesk, kVirtual}, {2, kVirtual, kLaptop}},
                              kLayout},
                    BuildCase{"second_source_is_first_source",
                              {{1, kDesk, kVirtual}, {2, kLaptop, kVirtual}},
                              kLayout},
                    BuildCase{"second_target_is_first_target",
                              {{1, kDesk, kVirtual}, {2, kDesk, kLaptop}},
                              kLayout}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(NavigationMapBuild, KeepsTheUncoveredMonitorsAndTheirBoundingBox) {
  auto map = NavigationMap::build({{1, kDesk, kVirtual}}, kLayout);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->allowed_monitors(), (std::vector<Rect>{kLaptop, kVirtual}));
  EXPECT_EQ(map->target_rects(), (std::vector<Rect>{kDesk}));
  EXPECT_EQ(map->pairs(), (std::vector<RectPair>{{kDesk, kVirtual}}));
  // The box is the union of the laptop and the virtual monitor, so it also takes in the strip
  // below the virtual monitor, y from 1080 to 1800, which lies on no monitor.
  EXPECT_EQ(map->bounding_box(), (Rect{2560, 0, 7360, 1800}));

  // The last pixel of the desk is on the target, while x = 2560 already belongs to the laptop.
  EXPECT_TRUE(map->point_on_target({2559, 1439}));
  EXPECT_FALSE(map->point_on_target({2560, 0}));
  EXPECT_FALSE(map->point_on_target({-1, 0}));
}

TEST(NavigationMapBuild, TwoMirrorsLeaveOnlyTheirSources) {
  constexpr Rect kSecondVirtual{7360, 0, 9280, 1080};
  auto map = NavigationMap::build({{1, kDesk, kVirtual}, {2, kLaptop, kSecondVirtual}},
                                  std::vector<Rect>{kDesk, kLaptop, kVirtual, kSecondVirtual});
  ASSERT_TRUE(map.has_value());
  // The laptop was allowed with one mirror; as the second target it drops out too, and the left
  // edge of the box moves from 2560 to 5440.
  EXPECT_EQ(map->allowed_monitors(), (std::vector<Rect>{kVirtual, kSecondVirtual}));
  EXPECT_EQ(map->target_rects(), (std::vector<Rect>{kDesk, kLaptop}));
  EXPECT_EQ(map->bounding_box(), (Rect{5440, 0, 9280, 1080}));
}

struct ClampCase {
  const char* name;
  std::vector<Rect> monitors;  // the first is the target, the last the source
  Point point;
  // Where the cursor was before; it decides the result only when it lies on an allowed monitor.
  std::optional<Point> previous;
  Point expected;
};

void PrintTo(const ClampCase& c, std::ostream* out) { *out << c.name; }

class ClampToAllowed : public testing::TestWithParam<ClampCase> {};

TEST_P(ClampToAllowed, KeepsTheCursorOffTheTarget) {
  const ClampCase& c = GetParam();
  // Monitors between the first and the last are in no registration, but they stay allowed and
  // compete as places to clamp to.
  auto map = NavigationMap::build({{1, c.monitors.front(), c.monitors.back()}}, c.monitors);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->clamp_to_allowed(c.point, c.previous), c.expected);
}

// A 101x101 target with a monitor on each side, each 51 pixels from its centre.
constexpr Rect kSquare{0, 0, 101, 101};
// From the centre (50,50) the nearest pixel here is (-1,50) and on kEast (101,50), both 51 away,
// because the right edge 0 is exclusive.
constexpr Rect kWest{-100, 0, 0, 101};
constexpr Rect kEast{101, 0, 201, 101};
constexpr Rect kNorth{0, -100, 101, 0};
constexpr Rect kSouth{0, 101, 101, 201};
// A target with the virtual monitor to its right and another monitor to its left.
constexpr Rect kTarget{0, 0, 1920, 1080};
constexpr Rect kLeft{-1920, 0, 0, 1080};
constexpr Rect kRight{1920, 0, 3840, 1080};

// Ties go to the smaller left edge, here -100 of kWest, then to the smaller top, -100 of kNorth
// against 101 of kSouth. From (90,50) kEast is 11 away and kWest 91, so distance beats the smaller
// left edge. From (100,500) the left monitor is 101 away and the right one 1820, yet a previous
// point on the right monitor holds the cursor there at (1920,500).
INSTANTIATE_TEST_SUITE_P(Cases, ClampToAllowed,
                         testing::Values(ClampCase{"tie_goes_to_smaller_left",
                                                   {kSquare, kEast, kNorth, kWest, kSouth},
                                                   {50, 50},
                                                   std::nullopt,
                                                   {-1, 50}},
                                         ClampCase{"then_to_smaller_top",
                                                   {kSquare, kEast, kSouth, kNorth},
                                                   {50, 50},
                                                   std::nullopt,
                                                   {50, -1}},
                                         ClampCase{"nearest_wins_over_list_order",
                                                   {kSquare, kEast, kWest, kSouth},
                                                   {90, 50},
                                                   std::nullopt,
                                                   {101, 50}},
                                         ClampCase{"off_target_unchanged",
                                                   {kTarget, kLeft, kRight},
                                                   {-500, 20},
                                                   std::nullopt,
                                                   {-500, 20}},
                                         ClampCase{"held_on_the_monitor_it_came_from",
                                                   {kTarget, kLeft, kRight},
                                                   {100, 500},
                                                   Point{1920, 480},
                                                   {1920, 500}},
                                         ClampCase{"without_previous_nearest",
                                                   {kTarget, kLeft, kRight},
                                                   {100, 500},
                                                   std::nullopt,
                                                   {-1, 500}},
                                         ClampCase{"previous_on_the_target_nearest",
                                                   {kTarget, kLeft, kRight},
                                                   {100, 500},
                                                   Point{1000, 500},
                                                   {-1, 500}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vorn::input
