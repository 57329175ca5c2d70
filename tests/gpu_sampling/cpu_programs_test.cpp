// The CPU programs pinned on small images: what they must keep, and worked examples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gpu_sampling/cpu_pipeline.h"
#include "test_images.h"

namespace vorn::gpu_sampling {
namespace {

using testing::coloured_band;
using testing::describe;
using testing::fringed_text;
using testing::make_image;
using testing::pixel;
using testing::render_reference;
using testing::Rgb;

struct ModeCase {
  bool high_performance;
  Size source, target;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << (c.high_performance ? "Fast" : "Quality") << c.source.width << "x" << c.source.height
      << "To" << c.target.width << "x" << c.target.height;
}

std::string name_of(const ::testing::TestParamInfo<ModeCase>& info) {
  return ::testing::PrintToString(info.param);
}

class EveryMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(EveryMode, ASolidColourAndAGreyImageComeBackUnchanged) {
  const ModeCase& c = GetParam();
  for (const Rgb colour : {Rgb{200, 60, 30}, Rgb{30, 140, 250}, Rgb{128, 128, 128}, Rgb{0, 0, 0},
                           Rgb{255, 255, 255}}) {
    const Bgra8Image out = render_reference(
        c.high_performance, make_image(c.source, [&](int, int) { return colour; }), c.target);
    for (int y = 0; y < c.target.height; ++y) {
      for (int x = 0; x < c.target.width; ++x) {
        ASSERT_EQ(pixel(out, x, y), colour) << describe(colour) << " at " << x << "," << y
                                            << " became " << describe(pixel(out, x, y));
      }
    }
  }
}

TEST_P(EveryMode, AGreyImageStaysGrey) {
  const ModeCase& c = GetParam();
  const Bgra8Image out = render_reference(
      c.high_performance,
      make_image(c.source,
                 [](int x, int y) {
                   const auto v = static_cast<std::uint8_t>((x * 37 + y * 91) % 256);
                   return Rgb{v, v, v};
                 }),
      c.target);
  for (int y = 0; y < c.target.height; ++y) {
    for (int x = 0; x < c.target.width; ++x) {
      const Rgb p = pixel(out, x, y);
      ASSERT_TRUE(p.r == p.g && p.g == p.b) << describe(p) << " at " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EveryMode,
    ::testing::Values(ModeCase{true, {30, 20}, {20, 13}}, ModeCase{true, {30, 20}, {15, 10}},
                      ModeCase{true, {30, 20}, {30, 20}}, ModeCase{true, {30, 20}, {12, 8}},
                      ModeCase{true, {20, 12}, {50, 30}}, ModeCase{false, {30, 20}, {20, 13}},
                      ModeCase{false, {30, 20}, {30, 20}}, ModeCase{false, {40, 24}, {12, 8}},
                      ModeCase{false, {20, 12}, {50, 30}}),
    name_of);

Rgb grey(int v) {
  const auto b = static_cast<std::uint8_t>(v);
  return {b, b, b};
}

TEST(SamplingProgram, AScaleOfExactlyTwoAveragesEachTwoByTwoBlock) {
  // At 2.0 the fringe suppression's low pass covers the same texels as the area average, so a
  // coloured sub-pixel pattern comes out as its exact 2 x 2 average, fringes and all.
  const Rgb texels[4][4] = {{{255, 200, 140}, {205, 200, 196}, {20, 20, 20}, {40, 60, 80}},
                            {{245, 196, 144}, {215, 204, 200}, {0, 40, 20}, {60, 80, 120}},
                            {{100, 100, 100}, {104, 100, 96}, {250, 10, 10}, {10, 250, 10}},
                            {{96, 100, 104}, {100, 100, 100}, {10, 10, 250}, {250, 250, 250}}};
  const Bgra8Image out = render_reference(
      true, make_image({4, 4}, [&](int x, int y) { return texels[y][x]; }), {2, 2});
  EXPECT_EQ(pixel(out, 0, 0), (Rgb{230, 200, 170}));
  EXPECT_EQ(pixel(out, 1, 0), (Rgb{30, 50, 60}));
  EXPECT_EQ(pixel(out, 0, 1), (Rgb{100, 100, 100}));
  EXPECT_EQ(pixel(out, 1, 1), (Rgb{130, 130, 130}));
}

TEST(SamplingProgram, AFractionalScaleAveragesExactlyTheCoveredArea) {
  // 3 -> 2 per axis: target pixel 0 covers texel 0 fully and half of texel 1, so it weighs them
  // 2/3 and 1/3; pixel 1 weighs texels 1 and 2 by 1/3 and 2/3.
  const int column[3] = {0, 90, 180};
  const int row[3] = {0, 30, 60};
  const Bgra8Image out = render_reference(
      true, make_image({3, 3}, [&](int x, int y) { return grey(column[x] + row[y]); }), {2, 2});
  // Columns: 30 and 150; rows add 10 and 50.
  EXPECT_EQ(pixel(out, 0, 0), grey(40));
  EXPECT_EQ(pixel(out, 1, 0), grey(160));
  EXPECT_EQ(pixel(out, 0, 1), grey(80));
  EXPECT_EQ(pixel(out, 1, 1), grey(200));
}

TEST(SamplingProgram, AFootprintOverThreeTexelsWeighsEachByTheAreaItCovers) {
  // 7 -> 4 per axis: target pixel 1 covers [1.75, 3.5], a quarter of texel 1, all of texel 2
  // and half of texel 3 (weights 1/7, 4/7, 2/7); pixel 2 mirrors it. On linear ramps the area
  // average is the ramp at the footprint's centre.
  const Bgra8Image out = render_reference(
      true, make_image({7, 7}, [](int x, int y) { return grey(7 * x + 28 * y); }), {4, 4});
  const int column[4] = {3, 15, 27, 39};
  const int row[4] = {12, 60, 108, 156};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(pixel(out, x, y), grey(column[x] + row[y])) << "at " << x << ", " << y;
    }
  }
}

TEST(SamplingProgram, OneToOneIsAnExactCopy) {
  const Bgra8Image source = make_image({7, 5}, [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 50),
               static_cast<std::uint8_t>(x * y * 7)};
  });
  EXPECT_EQ(render_reference(true, source, {7, 5}).bytes(), source.bytes());
}

TEST(SamplingProgram, UpscalesInterpolateBetweenTexelCentres) {
  // 2 -> 4: target centres fall at source x = -0.25, 0.25, 0.75, 1.25 (clamped at the edges).
  const Bgra8Image out =
      render_reference(true, make_image({2, 1}, [](int x, int) { return grey(x * 200); }), {4, 1});
  EXPECT_EQ(pixel(out, 0, 0), grey(0));
  EXPECT_EQ(pixel(out, 1, 0), grey(50));
  EXPECT_EQ(pixel(out, 2, 0), grey(150));
  EXPECT_EQ(pixel(out, 3, 0), grey(200));
}

TEST(SamplingProgram, ReductionsAboveTwoSampleBilinearly) {
  // 5 -> 2 (scale 2.5): centres at source x = 0.75 and 3.25.
  const Bgra8Image out =
      render_reference(true, make_image({5, 1}, [](int x, int) { return grey(x * 40); }), {2, 1});
  EXPECT_EQ(pixel(out, 0, 0), grey(30));
  EXPECT_EQ(pixel(out, 1, 0), grey(130));
}

float luma_of(Rgb c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }
int saturation_of(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

TEST(DefringeProgram, PullsTextFringesTowardsGreyAndKeepsTheirLuma) {
  const Bgra8Image source = fringed_text();
  const Bgra8Image out = render_reference(false, source, {11, 6});
  for (int x : {4, 6}) {
    const Rgb before = pixel(source, x, 2);
    const Rgb after = pixel(out, x, 2);
    EXPECT_LE(saturation_of(after), saturation_of(before) / 10) << x << ": " << describe(after);
    EXPECT_NEAR(luma_of(after), luma_of(before), 2.0f) << x;
  }
  for (int x : {0, 3, 5, 7, 10}) EXPECT_EQ(pixel(out, x, 2), pixel(source, x, 2)) << x;
}

TEST(DefringeProgram, KeepsAGenuinelyColouredBand) {
  // Green above red and blue is no sub-pixel fringe: the gate vetoes the defringe.
  const Bgra8Image source = coloured_band();
  EXPECT_EQ(render_reference(false, source, source.size()).bytes(), source.bytes());
}

// Output row 0 of a reduction or enlargement of a one-dimensional step edge.
std::vector<int> step_response(Size source, Size target, int low, int high) {
  const Bgra8Image out = render_reference(
      false,
      make_image(source, [&](int x, int) { return grey(x < source.width / 2 ? low : high); }),
      target);
  std::vector<int> values;
  for (int x = 0; x < target.width; ++x) values.push_back(pixel(out, x, 0).g);
  return values;
}

TEST(LanczosReduction, AStepEdgeStaysSharpSymmetricAndFlatAwayFromTheEdge) {
  const std::vector<int> v = step_response({48, 4}, {24, 2}, 64, 192);
  for (int x = 0; x < 24; ++x) {
    EXPECT_NEAR(v[x] + v[23 - x], 256, 1) << x;  // symmetric about the edge
  }
  for (int x = 0; x < 8; ++x) EXPECT_EQ(v[x], 64) << x;
  // The transition spans the filter's support: three target pixels each side at most.
  EXPECT_LT(v[9], 64 + 4);
  EXPECT_GT(v[11], 64);
  EXPECT_LT(v[11], 128);
  // Lanczos rings: the negative lobe dips below the dark level next to the edge.
  EXPECT_LT(*std::min_element(v.begin(), v.end()), 64);
}

TEST(EwaUpscale, AStepEdgeRingsAtMostSlightly) {
  const std::vector<int> v = step_response({16, 8}, {48, 24}, 64, 192);
  for (int x = 0; x < 48; ++x) {
    EXPECT_NEAR(v[x] + v[47 - x], 256, 1) << x;
  }
  EXPECT_EQ(v[0], 64);
  EXPECT_EQ(v[47], 192);
  // The anti-ringing limits keep only a fifth of the kernel's overshoot.
  EXPECT_GE(*std::min_element(v.begin(), v.end()), 60);
  EXPECT_LE(*std::max_element(v.begin(), v.end()), 196);
}

TEST(EwaUpscale, ColourKeepsTheBilinearChroma) {
  // A red-to-blue edge: chroma comes from the bilinear base, luma from the EWA.
  const Bgra8Image out =
      render_reference(false,
                       make_image({8, 4},
                                  [](int x, int) {
                                    return x < 4 ? Rgb{200, 40, 40} : Rgb{40, 40, 200};
                                  }),
                       {24, 12});
  EXPECT_EQ(pixel(out, 0, 5), (Rgb{200, 40, 40}));
  EXPECT_EQ(pixel(out, 23, 5), (Rgb{40, 40, 200}));
  const Rgb mid = pixel(out, 11, 5);
  EXPECT_GT(mid.r, 40);
  EXPECT_GT(mid.b, 40);
}

}  // namespace
}  // namespace vorn::gpu_sampling
