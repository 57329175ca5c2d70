/*
 * Checks two ways of carrying a point from one rectangle to another. RectMapping is created from a
 * target, a source and a rotation, refuses unusable sizes with an error text, and then maps target
 * points to source points, giving none for a point outside the target. map_between_rects needs no
 * set-up and pulls an outside point in instead. Both are expected to take the first pixel to the
 * first and the last to the last, so lengths scale by size minus one. Case tables drive the
 * ordinary mappings, and separate tests cover the creation errors and the ends of the 32-bit
 * range.
 */
#include "input/rect_mapping.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>

namespace vorn::input {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A 1920x1080 target at (100, 200) and a source at (-3840, 50): 3840x2160 landscape for
// rotations 0 and 2, 1080x1920 portrait for the quarter turns. Offsets are local to each.
struct MapCase {
  const char* name;
  // 1 and 3 are the quarter turns, which swap the axes; the table also passes 7 to show what an
  // unlisted value does.
  std::uint8_t rotation;
  Point target_offset;
  std::optional<Point> source_offset;  // none: outside
};

void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

class MapPoint : public testing::TestWithParam<MapCase> {};

TEST_P(MapPoint, EdgePixelsMapToEdgePixels) {
  const MapCase& c = GetParam();
  // For a quarter turn the source is given as 1080x1920, so that the target's 1920 columns meet
  // 1920 rows and its 1080 rows meet 1080 columns, one to one.
  const bool quarter = c.rotation == 1 || c.rotation == 3;
  auto mapping = RectMapping::create({100, 200, 1920, 1080},
                                     {-3840, 50, quarter ? 1080u : 3840u, quarter ? 1920u : 2160u},
                                     c.rotation);
  ASSERT_TRUE(mapping.has_value()) << mapping.error();
  // The offsets are moved to the rectangles' real origins here and below, so a mapping that forgot
  // either origin would fail even the corner cases.
  const auto mapped = mapping->map_point({100 + c.target_offset.x, 200 + c.target_offset.y});
  if (!c.source_offset) {
    EXPECT_EQ(mapped, std::nullopt);
    return;
  }
  EXPECT_EQ(mapped, (Point{-3840 + c.source_offset->x, 50 + c.source_offset->y}));
}

// The corners pin the direction of each rotation, the centres pin the rounding. For rotation 0, x
// 960 gives 960 * 3839 / 1919, a little over 1920.5, and 1920 is expected: the fraction is
// dropped, not rounded. Rotation 2 counts that result back from the far edge, 3839 - 1920 = 1919.
// For rotation 1 the target's x becomes the source's y, reversed: 1919 - 960 = 959. The offsets
// 1920 and 1080 are one past the last pixel and so outside.
INSTANTIATE_TEST_SUITE_P(
    Rotations, MapPoint,
    testing::Values(
        MapCase{"r0_top_left", 0, {0, 0}, Point{0, 0}},
        MapCase{"r0_top_right", 0, {1919, 0}, Point{3839, 0}},
        MapCase{"r0_bottom_left", 0, {0, 1079}, Point{0, 2159}},
        MapCase{"r0_bottom_right", 0, {1919, 1079}, Point{3839, 2159}},
        MapCase{"r0_centre", 0, {960, 540}, Point{1920, 1080}},
        MapCase{"r0_past_right", 0, {1920, 0}, std::nullopt},
        MapCase{"r0_past_bottom", 0, {0, 1080}, std::nullopt},
        MapCase{"r0_before_left", 0, {-1, 0}, std::nullopt},
        MapCase{"r1_top_left_to_bottom_left", 1, {0, 0}, Point{0, 1919}},
        MapCase{"r1_top_right", 1, {1919, 0}, Point{0, 0}},
        MapCase{"r1_bottom_left", 1, {0, 1079}, Point{1079, 1919}},
        MapCase{"r1_bottom_right", 1, {1919, 1079}, Point{1079, 0}},
        MapCase{"r1_centre", 1, {960, 540}, Point{540, 959}},
        MapCase{"r1_past_right", 1, {1920, 0}, std::nullopt},
        MapCase{"r1_past_bottom", 1, {0, 1080}, std::nullopt},
        MapCase{"r2_top_left", 2, {0, 0}, Point{3839, 2159}},
        MapCase{"r2_top_right", 2, {1919, 0}, Point{0, 2159}},
        MapCase{"r2_bottom_left", 2, {0, 1079}, Point{3839, 0}},
        MapCase{"r2_bottom_right", 2, {1919, 1079}, Point{0, 0}},
        MapCase{"r2_centre", 2, {960, 540}, Point{1919, 1079}},
        MapCase{"r2_past_right", 2, {1920, 0}, std::nullopt},
        MapCase{"r2_past_bottom", 2, {0, 1080}, std::nullopt},
        MapCase{"r3_top_left", 3, {0, 0}, Point{1079, 0}},
        MapCase{"r3_top_right", 3, {1919, 0}, Point{1079, 1919}},
        MapCase{"r3_bottom_left", 3, {0, 1079}, Point{0, 0}},
        MapCase{"r3_bottom_right", 3, {1919, 1079}, Point{0, 1919}},
        MapCase{"r3_centre", 3, {960, 540}, Point{539, 960}},
        MapCase{"r3_past_right", 3, {1920, 0}, std::nullopt},
        MapCase{"r3_past_bottom", 3, {0, 1080}, std::nullopt},
        // Rotations past 3 behave as 0; the quarter-turn source above is not used for it.
        MapCase{"r7_as_r0", 7, {1919, 1079}, Point{3839, 2159}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RectMappingCreate, ChecksTheTargetBeforeTheSource) {
  struct Case {
    MappingRect target;
    MappingRect source;
    const char* error;
  };
  // The first and third cases have a bad source as well, yet expect the target's message, which
  // fixes the order of the checks.
  const Case cases[] = {
      {{0, 0, 0, 10}, {0, 0, 0, 10}, "target rectangle dimensions must be non-zero"},
      {{0, 0, 10, 0}, {0, 0, 10, 10}, "target rectangle dimensions must be non-zero"},
      {{0, 0, 2147483648u, 10},
       {0, 0, 0, 10},
       "target rectangle dimensions exceed Win32 coordinate range"},
      {{0, 0, 10, 10}, {0, 0, 10, 0}, "source rectangle dimensions must be non-zero"},
      {{0, 0, 10, 10},
       {0, 0, 10, 4294967295u},
       "source rectangle dimensions exceed Win32 coordinate range"},
  };
  for (const Case& c : cases) {
    auto mapping = RectMapping::create(c.target, c.source, 0);
    ASSERT_FALSE(mapping.has_value()) << c.error;
    EXPECT_EQ(mapping.error(), c.error);
  }
  // 2147483647 is the largest accepted dimension; the table above refuses one more than that.
  EXPECT_TRUE(RectMapping::create({0, 0, 2147483647u, 1}, {0, 0, 1, 1}, 0).has_value());
}

TEST(RectMappingMapPoint, SaturatesAtTheThirtyTwoBitLimits) {
  auto high = RectMapping::create({0, 0, 10, 10}, {kMax - 5, kMax - 5, 100, 100}, 0);
  ASSERT_TRUE(high.has_value());
  // Offset 9, the last of 10, maps to 99, and kMax - 5 + 99 would pass the 32-bit limit, so both
  // coordinates stop at kMax.
  EXPECT_EQ(high->map_point({9, 9}), (Point{kMax, kMax}));
  EXPECT_EQ(high->map_point({0, 0}), (Point{kMax - 5, kMax - 5}));

  // A target at the bottom of the coordinate range: a point whose offset from it does not fit
  // 32 bits is outside rather than wrapped onto the target.
  auto wide = RectMapping::create({kMin, kMin, 2147483647u, 2147483647u},
                                  {0, 0, 2147483647u, 2147483647u}, 0);
  ASSERT_TRUE(wide.has_value());
  // The offset is (kMax - 1) - kMin = 4294967294, far beyond the width of 2147483647; cut to 32
  // signed bits it would read as -2.
  EXPECT_EQ(wide->map_point({kMax - 1, kMax - 1}), std::nullopt);
  // -2 - kMin is 2147483646, the last offset inside the target, and both rectangles have the same
  // size, so it comes out unchanged.
  EXPECT_EQ(wide->map_point({-2, -2}), (Point{kMax - 1, kMax - 1}));
  // The exclusive right edge of this target would be kMax + 1, which has no 32-bit value, so the
  // bounds test cannot rest on a 32-bit edge.
  auto shifted = RectMapping::create({kMax - 1, 0, 2, 1}, {0, 0, 2, 1}, 0);
  ASSERT_TRUE(shifted.has_value());
  EXPECT_EQ(shifted->map_point({kMax, 0}), (Point{1, 0}));
  EXPECT_EQ(shifted->map_point({kMin, 0}), std::nullopt);
}

struct BetweenCase {
  const char* name;
  Point point;
  // Unlike MappingRect, which holds a position and a size, Rect holds left, top, right and bottom,
  // with right and bottom exclusive.
  Rect from;
  Rect to;
  Point expected;
};

void PrintTo(const BetweenCase& c, std::ostream* out) { *out << c.name; }

class MapBetweenRects : public testing::TestWithParam<BetweenCase> {};

TEST_P(MapBetweenRects, RoundsHalfUp) {
  const BetweenCase& c = GetParam();
  EXPECT_EQ(map_between_rects(c.point, c.from, c.to), c.expected);
}

constexpr Rect kThousand{0, 0, 1000, 10};
// Half the width of kThousand at the same height: an x offset scales by 499 / 999, while a y
// offset is only moved by 20.
constexpr Rect kFiveHundred{500, 20, 1000, 30};

// In half_rounds_up an offset of 1 in 3 pixels goes to 2 pixels: 1 * 1 / 2 is exactly one half and
// becomes 1. In the clamped case (-50, 400) is first pulled to (0, 9) and then lands on (500, 29).
// A one-pixel source has a size minus one of zero, which cannot be divided by, and its point goes
// to the first pixel of the destination.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapBetweenRects,
    testing::Values(BetweenCase{"offset_999_to_499", {999, 0}, kThousand, kFiveHundred, {999, 20}},
                    BetweenCase{"offset_2_to_1", {2, 0}, kThousand, kFiveHundred, {501, 20}},
                    // 499 / 999 is below one half.
                    BetweenCase{"offset_1_to_0", {1, 0}, kThousand, kFiveHundred, {500, 20}},
                    BetweenCase{"half_rounds_up", {1, 9}, {0, 0, 3, 10}, {0, 0, 2, 10}, {1, 9}},
                    BetweenCase{
                        "clamped_into_from_first", {-50, 400}, kThousand, kFiveHundred, {500, 29}},
                    BetweenCase{"growing", {1, 1}, {0, 0, 2, 2}, {0, 0, 2000, 2000}, {1999, 1999}},
                    BetweenCase{"one_pixel_source", {5, 5}, {5, 5, 6, 6}, {0, 0, 100, 100}, {0, 0}},
                    // Offsets times lengths near 2^64: a 64-bit product would overflow.
                    BetweenCase{"full_range",
                                {kMax - 1, kMin},
                                {kMin, kMin, kMax, kMax},
                                {kMin, kMin, kMax, kMax},
                                {kMax - 1, kMin}},
                    BetweenCase{"full_range_onto_small",
                                {kMax - 1, kMin},
                                {kMin, kMin, kMax, kMax},
                                {0, 0, 3, 3},
                                {2, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vorn::input
