// The CPU pipeline's region handling: redrawing only the dirty regions must give the same image
// as redrawing the whole frame, and threads must not change a byte.

#include "gpu_sampling/cpu_pipeline.h"

#include <gtest/gtest.h>

#include <thread>

#include "test_images.h"

namespace vorn::gpu_sampling {
namespace {

using testing::make_image;
using testing::Rgb;

// Text-like content: fringed strokes on a light background, and a coloured block.
Rgb desktop(int x, int y, int seed) {
  // The comparisons are strict, so the block covers x 41 to 59 and y 11 to 29. Red wraps modulo
  // 256 across it: with seed 1, x = 41 gives 370, stored as 114.
  if (x > 40 && x < 60 && y > 10 && y < 30) {
    return {static_cast<std::uint8_t>(x * 9 + seed), static_cast<std::uint8_t>(y * 7),
            static_cast<std::uint8_t>(120 + seed)};
  }
  // The seed shifts the pattern by a different amount in each row, so two seeds give different
  // images. At (14, 7), seed 1 gives 49 % 11 = 5, a dark pixel, while seed 5 gives 77 % 11 = 0,
  // background.
  const int phase = (x * 3 + y * seed) % 11;
  if (phase == 4) return {255, 190, 110};
  if (phase == 5) return {20, 20, 20};
  if (phase == 6) return {110, 190, 255};
  return {250, 250, 248};
}

// One scale to test, with the source regions that change between two frames. Regions are left,
// top, right, bottom with right and bottom exclusive, and must lie inside the source, since the
// test writes pixels there directly.
struct RegionCase {
  bool high_performance;
  Size source, target;
  RegionList changed{{13, 7, 29, 19}, {61, 33, 70, 41}};
};

// GoogleTest calls this to name the parameter in failure messages; the changed regions are not
// printed.
void PrintTo(const RegionCase& c, std::ostream* os) {
  *os << (c.high_performance ? "high performance " : "quality ");
  PrintTo(c.source, os);
  *os << " to ";
  PrintTo(c.target, os);
}

class DirtyRegions : public ::testing::TestWithParam<RegionCase> {};

// Draws a frame, changes some regions, redraws only those into the same target, and compares the
// result with a full draw of the changed frame by a new pipeline.
TEST_P(DirtyRegions, RedrawingOnlyTheChangedRegionsMatchesAFullRedraw) {
  const RegionCase& c = GetParam();
  RowPool pool(1);
  const Bgra8Image before = make_image(c.source, [](int x, int y) { return desktop(x, y, 1); });
  Bgra8Image after = before;
  const RegionList& changed = c.changed;
  for (const Region& r : changed) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const Rgb p = desktop(x, y, 5);
        // Pixels are four bytes in the order B, G, R, A; alpha keeps the value copied from the
        // first frame.
        std::uint8_t* b = after.view().row(y) + x * 4;
        b[0] = p.b;
        b[1] = p.g;
        b[2] = p.r;
      }
    }
  }

  CpuSamplingPipeline incremental(c.high_performance, pool);
  Bgra8Image target(c.target);
  // No region list means the whole frame. This draw must come first: the partial redraw leaves the
  // rest of the target, and of the pipeline's intermediates, as it finds them.
  incremental.render_regions(before.view(), target.view(), std::nullopt);
  const RenderPlan& plan = incremental.render_regions(after.view(), target.view(), changed);
  // Had the second call rebuilt everything, the comparison below would pass without testing the
  // partial redraw.
  ASSERT_FALSE(plan.rebuild_intermediates);

  CpuSamplingPipeline full(c.high_performance, pool);
  Bgra8Image expected(c.target);
  full.render_regions(after.view(), expected.view(), std::nullopt);
  // Compares the whole image, so a pixel that should have been redrawn but lies outside the
  // redrawn area fails too.
  EXPECT_EQ(target.bytes(), expected.bytes());
}

// Both modes run at a reduction of 1.5, a stronger one (96 to 37 is about 2.6, 96 to 29 about 3.3)
// and an enlargement; quality mode also runs at one to one.
INSTANTIATE_TEST_SUITE_P(
    Scales, DirtyRegions,
    ::testing::Values(RegionCase{true, {96, 64}, {64, 43}}, RegionCase{true, {96, 64}, {37, 25}},
                      RegionCase{true, {96, 64}, {150, 100}}, RegionCase{false, {96, 64}, {64, 43}},
                      RegionCase{false, {96, 64}, {29, 19}}, RegionCase{false, {96, 64}, {96, 64}},
                      RegionCase{false, {96, 64}, {150, 100}},
                      // A redraw far from the left edge: the pass converts only the source
                      // columns its taps read.
                      RegionCase{true, {960, 64}, {640, 43}, {{300, 10, 900, 50}}}));

// A pipeline keeps what it computed for the last frame's geometry; each frame must still come
// out as a fresh pipeline on another thread (with caches of its own) draws it: after another
// frame, after a change of target size, and after a change of source height alone.
TEST(CpuSamplingPipeline, EachFrameOfASequenceIsDrawnFromItsOwnSource) {
  const Bgra8Image first = make_image({96, 64}, [](int x, int y) { return desktop(x, y, 1); });
  const Bgra8Image second = make_image({96, 64}, [](int x, int y) { return desktop(x, y, 7); });
  // Same width and seed as the second image, so its top 64 rows are identical and only the height
  // differs.
  const Bgra8Image taller = make_image({96, 80}, [](int x, int y) { return desktop(x, y, 7); });
  struct Frame {
    const Bgra8Image& source;
    Size target;
  };
  const Frame frames[] = {{first, {64, 43}},
                          {second, {64, 43}},
                          {second, {53, 37}},
                          {taller, {53, 37}},
                          {first, {64, 43}}};
  for (bool high_performance : {true, false}) {
    RowPool pool(1);
    CpuSamplingPipeline kept(high_performance, pool);
    for (const Frame& frame : frames) {
      Bgra8Image drawn(frame.target);
      kept.render_regions(frame.source.view(), drawn.view(), std::nullopt);
      Bgra8Image expected(frame.target);
      // Joined at once, so the two pipelines never draw at the same time and the captured
      // references stay valid.
      std::thread([&] {
        RowPool own(1);
        CpuSamplingPipeline fresh(high_performance, own);
        fresh.render_regions(frame.source.view(), expected.view(), std::nullopt);
      }).join();
      EXPECT_EQ(drawn.bytes(), expected.bytes())
          << high_performance << " " << frame.source.size().height << " to " << frame.target.width
          << "x" << frame.target.height;
    }
  }
}

TEST(CpuSamplingPipeline, ThreadsProduceTheSameBytesAsOneThread) {
  const Bgra8Image source = make_image({200, 120}, [](int x, int y) { return desktop(x, y, 3); });
  for (bool high_performance : {true, false}) {
    RowPool one(1);
    RowPool four(4);
    CpuSamplingPipeline single(high_performance, one);
    CpuSamplingPipeline threaded(high_performance, four);
    Bgra8Image a({133, 80});
    Bgra8Image b({133, 80});
    single.render_regions(source.view(), a.view(), std::nullopt);
    threaded.render_regions(source.view(), b.view(), std::nullopt);
    EXPECT_EQ(a.bytes(), b.bytes()) << high_performance;
  }
}

TEST(RowPool, PipelinesOnSeveralThreadsShareOnePool) {
  const Bgra8Image source = make_image({120, 90}, [](int x, int y) { return desktop(x, y, 2); });
  RowPool one(1);
  CpuSamplingPipeline reference(false, one);
  Bgra8Image expected({80, 60});
  reference.render_regions(source.view(), expected.view(), std::nullopt);

  RowPool shared(3);
  // Sized up front and never grown, because the threads hold references to its elements.
  std::vector<Bgra8Image> results(4, Bgra8Image({80, 60}));
  std::vector<std::thread> renderers;
  for (Bgra8Image& result : results) {
    renderers.emplace_back([&] {
      CpuSamplingPipeline pipeline(false, shared);
      // Repeated draws give the threads more chance to overlap in the pool; only the last result
      // of each is compared.
      for (int i = 0; i < 3; ++i)
        pipeline.render_regions(source.view(), result.view(), std::nullopt);
    });
  }
  for (std::thread& t : renderers) t.join();
  for (const Bgra8Image& result : results) EXPECT_EQ(result.bytes(), expected.bytes());
}

}  // namespace
}  // namespace vorn::gpu_sampling
