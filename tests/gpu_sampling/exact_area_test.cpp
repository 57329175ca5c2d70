#include "gpu_sampling/exact_area.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "test_images.h"

namespace vorn::gpu_sampling::exact_area {
namespace {

using testing::noise;

struct KernelCase {
  const char* name;
  regions::Size source, target;
  std::int32_t left, right;  // the columns drawn
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

// Opaque noise, but for one translucent texel in each of rows 1 to 3: at the last column (the
// last vector's spare lanes must not hide it), the first and the middle one. Opaque rows and
// the rows beside them then take the kernels' unit-alpha paths.
Bgra8Image mostly_opaque(regions::Size size, std::uint32_t seed) {
  Bgra8Image image = noise(size, seed);
  for (std::int32_t y = 0; y < size.height; ++y) {
    for (std::int32_t x = 0; x < size.width; ++x) image.view().row(y)[x * 4 + 3] = 255;
  }
  const std::int32_t translucent[3] = {size.width - 1, 0, size.width / 2};
  for (std::int32_t y = 1; y <= 3 && y < size.height; ++y) {
    image.view().row(y)[translucent[y - 1] * 4 + 3] = 254;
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

FilteredRow filter(const Kernel& kernel, const ColumnTable& table, const Bgra8Image& source,
                   std::int32_t row) {
  FilteredRow out;
  out.values.resize(table.stride * FilteredRow::kPlanes);
  std::vector<float> scratch;
  kernel.filter(source.view().row(row), source.view().row(row), table, scratch, out);
  return out;
}

class ExactAreaKernels : public ::testing::TestWithParam<KernelCase> {};

TEST_P(ExactAreaKernels, EveryKernelGivesTheBaselineBytes) {
  const KernelCase& c = GetParam();
  if (kernels().size() < 2) GTEST_SKIP() << "this processor runs only the baseline kernel";
  for (const Bgra8Image& source : {noise(c.source, 7), mostly_opaque(c.source, 7)}) {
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
}

// A difference of one unit in the last place seldom changes a byte, so the filtered rows
// themselves are compared, bit for bit.
TEST_P(ExactAreaKernels, EveryKernelFiltersRowsToTheBaselineBits) {
  const KernelCase& c = GetParam();
  if (kernels().size() < 2) GTEST_SKIP() << "this processor runs only the baseline kernel";
  const ColumnTable table = make_column_table(scale_of(c), c.left, c.right, c.source.width);
  for (const Bgra8Image& source : {noise(c.source, 11), mostly_opaque(c.source, 11)}) {
    for (std::int32_t row = 0; row < c.source.height; ++row) {
      const FilteredRow baseline = filter(kernels().front(), table, source, row);
      for (const Kernel& kernel : kernels().subspan(1)) {
        const FilteredRow filtered = filter(kernel, table, source, row);
        ASSERT_EQ(filtered.unit_alpha, baseline.unit_alpha) << kernel.name << ": row " << row;
        for (std::size_t i = 0; i < filtered.values.size(); ++i) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(filtered.values[i]),
                    std::bit_cast<std::uint32_t>(baseline.values[i]))
              << kernel.name << ": row " << row << ", value " << i;
        }
      }
    }
  }
}

// Row 0 is opaque and row 1 has one translucent texel at its last column.
TEST(UnitAlpha, MarksOpaqueRowsWhereEveryColumnTakesItsFirstTapAlone) {
  struct Case {
    const char* name;
    regions::Size source, target;
    bool opaque_row_has_unit_alpha;
  };
  const Case cases[] = {{"ThreeToTwo", {99, 6}, {66, 4}, true},
                        {"NotFirstAlone", {7, 6}, {4, 4}, false}};
  for (const Case& c : cases) {
    const ScaleParameters scale{float(c.source.width), float(c.source.height),
                                float(c.target.width), float(c.target.height)};
    const ColumnTable table = make_column_table(scale, 0, c.target.width, c.source.width);
    const Bgra8Image source = mostly_opaque(c.source, 3);
    for (const Kernel& kernel : kernels()) {
      EXPECT_EQ(filter(kernel, table, source, 0).unit_alpha, c.opaque_row_has_unit_alpha)
          << c.name << ", " << kernel.name;
      EXPECT_FALSE(filter(kernel, table, source, 1).unit_alpha) << c.name << ", " << kernel.name;
    }
  }
}

// Rows with unit alpha spare the combine its alpha; the bytes are those of the full mix, also
// where only some of the rows mixed have it. 99 to 66 wide takes every first tap alone, and 70
// to 40 high weighs two area taps in some rows: there the second ones come from a translucent
// image as well.
TEST(UnitAlpha, TheCombineOfRowsWithItGivesTheBytesOfTheFullMix) {
  const ScaleParameters scale{99, 70, 66, 40};
  const ColumnTable table = make_column_table(scale, 0, 66, 99);
  const Bgra8Image opaque = mostly_opaque({99, 70}, 5);
  const Bgra8Image translucent = noise({99, 70}, 5);
  bool weighed_two_taps = false;
  for (const Kernel& kernel : kernels()) {
    for (std::int32_t y = 0; y < 40; ++y) {
      const RowTaps taps = make_row_taps(scale, y, 70);
      const std::int32_t rows[6] = {taps.area.first.i0,  taps.area.first.i1, taps.area.second.i0,
                                    taps.area.second.i1, taps.fringe.i0,     taps.fringe.i1};
      const bool two_taps = !takes_first_alone(taps.area);
      weighed_two_taps = weighed_two_taps || two_taps;
      for (const Bgra8Image* second : {&opaque, &translucent}) {
        if (second == &translucent && !two_taps) continue;
        FilteredRow filtered[6];
        for (int k = 0; k < 6; ++k) {
          filtered[k] = filter(kernel, table, k == 2 || k == 3 ? *second : opaque, rows[k]);
        }
        auto combined = [&] {
          const RowInputs in{{&filtered[0], &filtered[1]},
                             {&filtered[2], &filtered[3]},
                             {&filtered[4], &filtered[5]},
                             taps,
                             table.columns};
          std::vector<std::uint8_t> out(table.columns * 4);
          kernel.combine(in, out.data());
          return out;
        };
        const std::vector<std::uint8_t> spared = combined();
        for (FilteredRow& row : filtered) row.unit_alpha = false;
        EXPECT_EQ(spared, combined()) << kernel.name << ": row " << y;
      }
    }
  }
  EXPECT_TRUE(weighed_two_taps);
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
