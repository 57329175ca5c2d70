/*
 * Checks how dirty regions are merged, clipped to an image and mapped from source to target
 * pixels. Regions are given as left, top, right, bottom, with right and bottom exclusive. Merging
 * underlies the other two operations: clipped or mapped regions that touch come back as one box.
 * The matchers also fix the order of the resulting list.
 */
#include "gpu_sampling/regions/region.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_images.h"

namespace vorn::gpu_sampling::regions {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

TEST(MergeRegion, RegionsSharingAnEdgeBecomeOne) {
  RegionList list;
  merge_region(list, {0, 0, 10, 10});
  merge_region(list, {10, 0, 20, 10});
  EXPECT_THAT(list, ElementsAre(Region{0, 0, 20, 10}));
}

// Column 10 belongs to neither region, and a gap of one pixel is enough to keep them apart.
TEST(MergeRegion, SeparateRegionsStaySeparate) {
  RegionList list;
  merge_region(list, {0, 0, 10, 10});
  merge_region(list, {11, 0, 20, 10});
  EXPECT_THAT(list, ElementsAre(Region{0, 0, 10, 10}, Region{11, 0, 20, 10}));
}

TEST(MergeRegion, AGrownRegionAbsorbsRegionsItNowTouches) {
  // The bridge first absorbs one neighbour; the grown box then reaches the third region.
  RegionList list;
  merge_region(list, {0, 0, 5, 5});
  merge_region(list, {20, 0, 25, 5});
  merge_region(list, {25, 10, 35, 15});
  // The bridge ends at column 21, short of the third region's 25. Absorbing {20, 0, 25, 5} moves
  // its right edge to 25, where it meets the third region in rows 10 to 12, so one pass over the
  // list in the wrong order would miss it.
  merge_region(list, {4, 0, 21, 12});
  EXPECT_THAT(list, ElementsAre(Region{0, 0, 35, 15}));
}

// The regions lie 5 columns apart, so none merge and only the count matters: 17 give one box
// ending at 16 * 10 + 5 = 165, while 16 are kept as they are.
TEST(ClipAndMerge, SeventeenDisjointRegionsCollapseToTheirBoundingBox) {
  RegionList many;
  for (int i = 0; i < 17; ++i) many.push_back({i * 10, 0, i * 10 + 5, 5});
  EXPECT_THAT(clip_and_merge(many, {0, 0, 1000, 1000}), ElementsAre(Region{0, 0, 165, 5}));
  many.pop_back();
  EXPECT_EQ(clip_and_merge(many, {0, 0, 1000, 1000}).size(), 16u);
}

// The first region ends at the exclusive edge 0 and so covers no column of the image; the third
// has no width to begin with.
TEST(ClipAndMerge, RegionsOutsideTheImageDisappear) {
  EXPECT_TRUE(clip_and_merge({{-10, -10, 0, 5}, {200, 0, 300, 10}, {5, 5, 5, 9}}, {0, 0, 100, 100})
                  .empty());
  EXPECT_THAT(clip_and_merge({{-10, -10, 10, 5}}, {0, 0, 100, 100}),
              ElementsAre(Region{0, 0, 10, 5}));
}

// Margins are in source pixels and are applied before the division by from / to; expected is in
// target pixels.
struct MappingCase {
  Region region;
  Size from, to;
  AxisMapping x, y;
  Region expected;
};

void PrintTo(const MappingCase& c, std::ostream* os) {
  PrintTo(c.region, os);
  *os << " ";
  PrintTo(c.from, os);
  *os << " to ";
  PrintTo(c.to, os);
}

class MapDirtyRegions : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MapDirtyRegions, WidensByMarginAndRounding) {
  const MappingCase& c = GetParam();
  EXPECT_THAT(map_dirty_regions({c.region}, c.from, c.to, c.x, c.y), ElementsAre(c.expected));
}

// In the last case the margin and the extra pixel push the box past the target on every side, and
// the clip brings it back.
INSTANTIATE_TEST_SUITE_P(
    Scales, MapDirtyRegions,
    ::testing::Values(
        // 3840 -> 2560 (scale 1.5), margin 2: floor(98 / 1.5) - 1 = 64, ceil(202 / 1.5) + 1 = 136.
        MappingCase{{100, 100, 200, 200},
                    {3840, 2160},
                    {2560, 1440},
                    {true, 2},
                    {true, 2},
                    {64, 64, 136, 136}},
        // Margin 3 x 1.5 = 4.5 in real division: floor(95.5 / 1.5) - 1 = 62, ceil(204.5 / 1.5) + 1
        // = 138; y off keeps the rows.
        MappingCase{{100, 100, 200, 200},
                    {3840, 2160},
                    {2560, 2160},
                    {true, 4.5},
                    {false, 0},
                    {62, 100, 138, 200}},
        // Upscale 1920 -> 2880 (scale 2/3), margin 4: floor(6 / (2/3)) - 1 = 8,
        // ceil(24 / (2/3)) + 1 = 37.
        MappingCase{
            {10, 10, 20, 20}, {1920, 1080}, {2880, 1620}, {true, 4}, {true, 4}, {8, 8, 37, 37}},
        // Clipped to the target.
        MappingCase{{0, 0, 3840, 2160},
                    {3840, 2160},
                    {2560, 1440},
                    {true, 2},
                    {true, 2},
                    {0, 0, 2560, 1440}}));

// Even with margin 0 the extra pixel each side applies: columns 0 to 4 become 0 to 2 after
// clipping, and 7 to 12 become floor(1.75) - 1 = 0 to ceil(3) + 1 = 4. Their union is the expected
// box.
TEST(MapDirtyRegionsEdge, RegionsMappedOntoOneAnotherMerge) {
  // Two source regions 3 pixels apart land on touching target pixels at scale 4.
  EXPECT_THAT(map_dirty_regions({{0, 0, 4, 4}, {7, 0, 12, 4}}, {400, 400}, {100, 100}, {true, 0},
                                {true, 0}),
              ElementsAre(Region{0, 0, 4, 2}));
}

// Zero sizes would make the scale 0 / 0, so the result has to be an empty list, not a box computed
// from it.
TEST(MapDirtyRegionsEdge, EmptyTargetDropsEverything) {
  EXPECT_TRUE(map_dirty_regions({{0, 0, 4, 4}}, {0, 0}, {0, 0}, {true, 2}, {true, 2}).empty());
}

}  // namespace
}  // namespace vorn::gpu_sampling::regions
