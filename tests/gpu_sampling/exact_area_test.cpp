#include "gpu_sampling/exact_area.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorn::gpu_sampling::exact_area {
namespace {

struct KernelCase {
  const char* name;
  regions::Size source, target;
  std::int32_t left, right;  // the columns drawn
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

// Noise over every byte value, with alpha varying too: each channel's conversion and every lane
// of the fringe arithmetic see values of all kinds.
Bgra8Image noise(regions::Size size, std::uint32_t seed) {
  Bgra8Image image(size);
  std::mt19937 random(seed);
  for (std::uint8_t& byte : image.bytes()) byte = static_cast<std::uint8_t>(random());
  for (std::size_t i = 0; i < 256 && i < image.bytes().size(); ++i) {
    image.bytes()[i] = static_cast<std::uint8_t>(i);
  }
  return image;
}

ScaleParameters scale_of(const KernelCase& c) {
  return {static_cast<float>(c.source.width), static_cast<float>(c.source.height),
          static_cast<float>(c.target.width), static_cast<float>(c.target.height)};
}

std::vector<std::uint8_t> draw(const Kernel& kernel, const KernelCase& c,
                               const Bgra8Image& source) {
  const ScaleParameters scale = scale_of(c);
  const ColumnTable table = make_column_table(scale, c.left, c.right, c.source.width);
  const std::uint64_t id = next_draw_id();
  const auto row_bytes = static_cast<std::size_t>(c.right - c.left) * 4;
  std::vector<std::uint8_t> out(row_bytes * c.target.height);
  // Bottom to top, so that the row cache serves rows out of their usual order too.
  for (std::int32_t y = c.target.height - 1; y >= 0; --y) {
    draw_row(kernel, table, id, source.view(), make_row_taps(scale, y, c.source.height),
             out.data() + row_bytes * y);
  }
  return out;
}

class ExactAreaKernels : public ::testing::TestWithParam<KernelCase> {};

TEST_P(ExactAreaKernels, EveryKernelGivesTheBaselineBytes) {
  const KernelCase& c = GetParam();
  if (kernels().size() < 2) GTEST_SKIP() << "this processor runs only the baseline kernel";
  const Bgra8Image source = noise(c.source, 7);
  const std::vector<std::uint8_t> baseline = draw(kernels().front(), c, source);
  for (const Kernel& kernel : kernels().subspan(1)) {
    const std::vector<std::uint8_t> bytes = draw(kernel, c, source);
    ASSERT_EQ(bytes.size(), baseline.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(int{bytes[i]}, int{baseline[i]})
          << kernel.name << ": byte " << i << " (pixel " << i / 4 << ", channel " << i % 4 << ")";
    }
  }
}

// A difference of one unit in the last place seldom changes a byte, so the filtered rows
// themselves are compared, bit for bit.
TEST_P(ExactAreaKernels, EveryKernelFiltersRowsToTheBaselineBits) {
  const KernelCase& c = GetParam();
  if (kernels().size() < 2) GTEST_SKIP() << "this processor runs only the baseline kernel";
  const Bgra8Image source = noise(c.source, 11);
  const ColumnTable table = make_column_table(scale_of(c), c.left, c.right, c.source.width);
  auto filtered = [&](const Kernel& kernel, std::int32_t row) {
    FilteredRow out;
    out.values.resize(table.stride * FilteredRow::kPlanes);
    std::vector<float> scratch;
    kernel.filter(source.view().row(row), source.view().row(row), table, scratch, out);
    return out.values;
  };
  for (std::int32_t row = 0; row < c.source.height; ++row) {
    const std::vector<float> baseline = filtered(kernels().front(), row);
    for (const Kernel& kernel : kernels().subspan(1)) {
      const std::vector<float> values = filtered(kernel, row);
      for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(values[i]),
                  std::bit_cast<std::uint32_t>(baseline[i]))
            << kernel.name << ": row " << row << ", value " << i;
      }
    }
  }
}

// Scales across the path's range: near 1, 1.5, near 2 and 2 itself (where blocks of columns
// reach past 32 texels and are gathered); scissors that start off a block boundary, narrower
// than a vector, or end at the image's last texel; and 20 to 15, where rounding puts column
// 10's Left and Right taps on the same two texels instead of one texel apart.
INSTANTIATE_TEST_SUITE_P(Scales, ExactAreaKernels,
                         ::testing::Values(KernelCase{"ThreeToTwo", {96, 60}, {64, 40}, 0, 64},
                                           KernelCase{"NearOne", {101, 37}, {100, 36}, 0, 100},
                                           KernelCase{"NearTwo", {197, 59}, {100, 30}, 0, 100},
                                           KernelCase{"Two", {128, 64}, {64, 32}, 0, 64},
                                           KernelCase{"UnequalAxes", {150, 41}, {83, 40}, 0, 83},
                                           KernelCase{"OffsetScissor", {97, 61}, {64, 40}, 5, 58},
                                           KernelCase{"NarrowScissor", {97, 61}, {64, 40}, 60, 63},
                                           KernelCase{"OneColumn", {97, 61}, {64, 40}, 63, 64},
                                           KernelCase{"TapsOnOnePair", {20, 20}, {15, 11}, 0, 15}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vorn::gpu_sampling::exact_area
