// Every kernel's Lanczos passes against the scalar ones, bit for bit.

#include "gpu_sampling/lanczos.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gpu_sampling/cpu_programs.h"
#include "gpu_sampling/exact_area.h"
#include "test_images.h"

namespace vorn::gpu_sampling::lanczos {
namespace {

struct PassCase {
  const char* name;
  regions::Size source, target;
  std::int32_t left_inset, right_inset;  // the columns drawn, from the target's edges inwards
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

ScaleParameters scale_of(const PassCase& c) {
  return {static_cast<float>(c.source.width), static_cast<float>(c.source.height),
          static_cast<float>(c.target.width), static_cast<float>(c.target.height)};
}

Region columns_of(const PassCase& c, std::int32_t height) {
  return {c.left_inset, 0, c.target.width - c.right_inset, height};
}

// The horizontal pass over every source row, the scissor's columns of each.
std::vector<float> horizontal(const exact_area::Kernel& kernel, const PassCase& c,
                              const Bgra8Image& source) {
  const Region scissor = columns_of(c, c.source.height);
  const PassTaps taps = make_pass_taps(Program::Horizontal, scale_of(c), scissor, c.source.width);
  const auto row_floats = static_cast<std::size_t>(scissor.right - scissor.left) * 4;
  std::vector<float> out(row_floats * static_cast<std::size_t>(c.source.height), -1.0f);
  for (std::int32_t y = 0; y < c.source.height; ++y) {
    kernel.lanczos_horizontal({source.view().row(y), c.source.width, taps.lanczos,
                               &taps.lanczos_pairs,
                               out.data() + row_floats * static_cast<std::size_t>(y)});
  }
  return out;
}

// The vertical pass over every target row from `between` (target width, source height).
std::vector<std::uint8_t> vertical(const exact_area::Kernel& kernel, const PassCase& c,
                                   const Rgba32fImage& between) {
  const Region scissor = columns_of(c, c.target.height);
  const PassTaps taps = make_pass_taps(Program::Vertical, scale_of(c), scissor, c.target.width);
  const auto row_bytes = static_cast<std::size_t>(scissor.right - scissor.left) * 4;
  std::vector<std::uint8_t> out(row_bytes * static_cast<std::size_t>(c.target.height));
  for (std::int32_t y = 0; y < c.target.height; ++y) {
    kernel.lanczos_vertical({&between, &taps.lanczos[static_cast<std::size_t>(y)],
                             c.source.height - 1, scissor.left, scissor.right,
                             out.data() + row_bytes * static_cast<std::size_t>(y)});
  }
  return out;
}

// Values below 0 and above 1 as the ringing of the horizontal pass gives them, so that the
// vertical pass saturates at both ends.
Rgba32fImage ringing_values(regions::Size size, std::uint32_t seed) {
  Rgba32fImage image(size);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-0.3f, 1.3f);
  for (std::int32_t y = 0; y < size.height; ++y) {
    float* row = image.row(y);
    for (std::int32_t i = 0; i < size.width * 4; ++i) row[i] = i % 4 == 3 ? 1.0f : value(random);
  }
  return image;
}

class LanczosKernels : public ::testing::TestWithParam<PassCase> {};

TEST_P(LanczosKernels, HorizontalRowsHoldTheScalarPassesBits) {
  const PassCase& c = GetParam();
  const Bgra8Image source = testing::noise(c.source, 5);
  const std::vector<float> reference = horizontal(exact_area::kernels()[0], c, source);
  const auto width = static_cast<std::size_t>(c.target.width - c.left_inset - c.right_inset);
  for (const exact_area::Kernel& kernel : exact_area::kernels()) {
    const std::vector<float> values = horizontal(kernel, c, source);
    for (std::size_t i = 0; i < values.size(); ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(values[i]), std::bit_cast<std::uint32_t>(reference[i]))
          << kernel.name << ": pixel (" << c.left_inset + static_cast<std::int32_t>(i / 4 % width)
          << ", " << i / 4 / width << "), channel " << i % 4 << ": " << values[i] << " against "
          << reference[i];
    }
  }
}

TEST_P(LanczosKernels, VerticalRowsGiveTheScalarPassesBytes) {
  const PassCase& c = GetParam();
  const Rgba32fImage between = ringing_values({c.target.width, c.source.height}, 9);
  const std::vector<std::uint8_t> reference = vertical(exact_area::kernels()[0], c, between);
  const auto width = static_cast<std::size_t>(c.target.width - c.left_inset - c.right_inset);
  for (const exact_area::Kernel& kernel : exact_area::kernels()) {
    const std::vector<std::uint8_t> bytes = vertical(kernel, c, between);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(int{bytes[i]}, int{reference[i]})
          << kernel.name << ": pixel (" << c.left_inset + static_cast<std::int32_t>(i / 4 % width)
          << ", " << i / 4 / width << "), channel " << i % 4;
    }
  }
}

TEST(LanczosReference, RingingSaturatesAtBothEnds) {
  // The vertical cases are only worth comparing if their results reach 0 and 255 and lie between.
  const PassCase c{"", {61, 45}, {41, 30}, 0, 0};
  const std::vector<std::uint8_t> bytes =
      vertical(exact_area::kernels()[0], c, ringing_values({41, 45}, 9));
  bool black = false, white = false, between = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 4 == 3) continue;
    black = black || bytes[i] == 0;
    white = white || bytes[i] == 255;
    between = between || (bytes[i] > 0 && bytes[i] < 255);
  }
  EXPECT_TRUE(black && white && between);
}

std::string name_of(const ::testing::TestParamInfo<PassCase>& case_info) {
  return case_info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Scales, LanczosKernels,
    ::testing::Values(
        // 1.5 on both axes (the mirrored desktop's), whole rows and an inner, odd-width scissor.
        PassCase{"ThreeHalves", {61, 45}, {41, 30}, 0, 0},
        PassCase{"ThreeHalvesInner", {61, 45}, {41, 30}, 3, 5},
        PassCase{"Half", {64, 40}, {32, 20}, 0, 0},
        // Enough results (1.4 million) that a sum off by its last bit, which moves a byte only
        // near a rounding boundary, shows in the vertical pass's bytes.
        PassCase{"ManyPixels", {1200, 900}, {800, 600}, 0, 0},
        // Neighbouring columns and rows with different numbers of taps.
        PassCase{"UnevenTaps", {100, 37}, {37, 23}, 1, 0},
        PassCase{"SlightReduction", {129, 20}, {128, 19}, 0, 0},
        // Fewer pixels than a vector: every tap clamps at one end or the other.
        PassCase{"Tiny", {5, 3}, {3, 2}, 0, 0}, PassCase{"OneColumn", {7, 9}, {1, 4}, 0, 0}),
    name_of);

}  // namespace
}  // namespace vorn::gpu_sampling::lanczos
