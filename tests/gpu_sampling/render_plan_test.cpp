/*
 * Checks which passes a frame is drawn with, and over which regions, for given sizes, quality mode
 * and dirty regions. The key carries state from call to call: with a fresh key or a changed target
 * size the whole frame is drawn, and later calls can use the regions. Tests of partial drawing
 * therefore make one call to fill the key before the call they check. High performance uses a
 * single sampling pass, while quality chains passes through intermediate surfaces.
 */
#include "gpu_sampling/render_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_images.h"

namespace vorn::gpu_sampling {
namespace {

using ::testing::ElementsAre;

std::vector<Program> programs(const RenderPlan& plan) {
  std::vector<Program> result;
  for (const Pass& p : plan.passes) result.push_back(p.program);
  return result;
}

// The default key is not valid yet, so the 10 by 10 region is ignored in favour of the full
// target.
TEST(RenderPlan, FirstCallBuildsIntermediatesAndDrawsTheWholeFrame) {
  IntermediatesKey key;
  const RenderPlan plan =
      plan_render_regions(true, key, {3840, 2160}, {2560, 1440}, RegionList{{0, 0, 10, 10}});
  EXPECT_TRUE(plan.rebuild_intermediates);
  EXPECT_FALSE(plan.needs_a);
  ASSERT_THAT(programs(plan), ElementsAre(Program::Sampling));
  EXPECT_THAT(plan.passes[0].regions, ElementsAre(Region{0, 0, 2560, 1440}));
  EXPECT_TRUE(key.valid);
}

// A list that clips to nothing means no passes at all, unlike the absent list of the first call,
// which draws everything.
TEST(RenderPlan, RegionsEmptyAfterClippingDrawNothing) {
  IntermediatesKey key;
  plan_render_regions(true, key, {100, 100}, {50, 50}, std::nullopt);
  const RenderPlan plan =
      plan_render_regions(true, key, {100, 100}, {50, 50}, RegionList{{200, 200, 300, 300}});
  EXPECT_FALSE(plan.rebuild_intermediates);
  EXPECT_TRUE(plan.passes.empty());
}

// The merged source box is {100, 100, 210, 200}. Its right edge maps to ceil((210 + 2) / 1.5) + 1
// = 143, its bottom to ceil(202 / 1.5) + 1 = 136.
TEST(RenderPlan, HighPerformanceMapsRegionsWithTwoPixelMargins) {
  IntermediatesKey key;
  plan_render_regions(true, key, {3840, 2160}, {2560, 1440}, std::nullopt);
  const RenderPlan plan =
      plan_render_regions(true, key, {3840, 2160}, {2560, 1440},
                          RegionList{{100, 100, 200, 200}, {200, 100, 210, 120}});
  ASSERT_EQ(plan.passes.size(), 1u);
  EXPECT_EQ(plan.passes[0].output, Surface::Target);
  // The two source regions touch and merge before mapping.
  EXPECT_THAT(plan.passes[0].regions, ElementsAre(Region{64, 64, 143, 136}));
}

// The horizontal pass shrinks only the width, 3840 to 1920, so its output keeps all 2160 source
// rows for the vertical pass to reduce.
TEST(RenderPlan, QualityReductionUsesAFloatIntermediateOfTargetWidthAndSourceHeight) {
  IntermediatesKey key;
  const RenderPlan plan = plan_render_regions(false, key, {3840, 2160}, {1920, 1080}, std::nullopt);
  EXPECT_TRUE(plan.needs_a);
  EXPECT_TRUE(plan.needs_b);
  ASSERT_THAT(programs(plan),
              ElementsAre(Program::Defringe, Program::Horizontal, Program::Vertical));
  EXPECT_EQ(plan.passes[0].output, Surface::IntermediateA);
  EXPECT_EQ(plan.passes[1].output, Surface::IntermediateB);
  EXPECT_EQ(plan.passes[1].output_size, (Size{1920, 2160}));
  EXPECT_EQ(plan.passes[2].input, Surface::IntermediateB);
  EXPECT_EQ(plan.passes[2].output_size, (Size{1920, 1080}));
}

// With nothing to scale, the one pass reads the source and writes the target, though needs_a is
// still set.
TEST(RenderPlan, QualityAtEqualSizeDefringesStraightIntoTheTarget) {
  IntermediatesKey key;
  const RenderPlan plan = plan_render_regions(false, key, {800, 600}, {800, 600}, std::nullopt);
  EXPECT_TRUE(plan.needs_a);
  EXPECT_FALSE(plan.needs_b);
  ASSERT_THAT(programs(plan), ElementsAre(Program::Defringe));
  EXPECT_EQ(plan.passes[0].input, Surface::Source);
  EXPECT_EQ(plan.passes[0].output, Surface::Target);
}

// Defringe widens the dirty box by 4 columns and 16 rows on each side. Upscale must start from
// that widened box, not from the original region, because defringe may have changed any pixel in
// it; its own margin of 4 comes on top.
TEST(RenderPlan, QualityUpscaleExpandsForTheDefringeFootprint) {
  IntermediatesKey key;
  plan_render_regions(false, key, {1000, 1000}, {2000, 2000}, std::nullopt);
  const RenderPlan plan =
      plan_render_regions(false, key, {1000, 1000}, {2000, 2000}, RegionList{{100, 100, 110, 110}});
  ASSERT_THAT(programs(plan), ElementsAre(Program::Defringe, Program::Upscale));
  EXPECT_THAT(plan.passes[0].regions, ElementsAre(Region{96, 84, 114, 126}));
  // floor((96 - 4) / 0.5) - 1 = 183; ceil((114 + 4) / 0.5) + 1 = 237; rows 159 and 261.
  EXPECT_THAT(plan.passes[1].regions, ElementsAre(Region{183, 159, 237, 261}));
}

// The key still describes a 500 by 500 target, so a one-pixel region cannot be enough: the new
// target has no earlier content to keep. The key then takes the new size.
TEST(RenderPlan, ChangingTheTargetSizeRebuildsAndIgnoresTheRegions) {
  IntermediatesKey key;
  plan_render_regions(false, key, {1000, 1000}, {500, 500}, std::nullopt);
  const RenderPlan plan =
      plan_render_regions(false, key, {1000, 1000}, {400, 400}, RegionList{{0, 0, 1, 1}});
  EXPECT_TRUE(plan.rebuild_intermediates);
  EXPECT_THAT(plan.passes.back().regions, ElementsAre(Region{0, 0, 400, 400}));
  EXPECT_EQ(key.target, (Size{400, 400}));
}

}  // namespace
}  // namespace vorn::gpu_sampling
