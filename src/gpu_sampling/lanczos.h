#pragma once

// The two Lanczos passes of the quality mode's reduction, one output row at a time: the
// horizontal pass (source row to a row of the float intermediate) and the vertical one
// (intermediate rows to a target row). Internal to the CPU implementation of the programs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gpu_sampling/cpu_image.h"

namespace vorn::gpu_sampling::lanczos {

// The taps of one output pixel along one axis; the same for every pixel of the column
// (horizontal pass) or row (vertical pass). `first` increases with the pixel.
struct Taps {
  std::int32_t first = 0;
  std::vector<float> weights;
  float total = 0;
};

// The columns of one horizontal pass as the wide form reads them: two columns at a time, each
// tap's weight repeated for the four channels of each, every column's taps padded to the most
// any column has with weight 0 (which adds texel x +0 = +0 to a sum that is never -0, so
// changes no bit). An odd last column is paired with itself.
struct ColumnPairs {
  std::size_t taps = 0;             // per column
  std::vector<std::int32_t> first;  // per column, an even count
  std::vector<float> weights;       // per pair and tap: the first's weight four times, the second's
  std::vector<float> totals;        // per pair, in the same way
  std::int32_t first_texel = 0;     // the texels the padded taps read
  std::int32_t last_texel = 0;
};
ColumnPairs make_column_pairs(std::span<const Taps> columns);

// Columns [left, left + columns.size()) of one horizontal row: texels of `source` (a row
// `width` texels wide, fetched clamped to it) into `out` (pixel `left`, RGBA floats, alpha 1).
// `pairs` is make_column_pairs(columns).
struct HorizontalRow {
  const std::uint8_t* source;
  std::int32_t width;
  std::span<const Taps> columns;
  const ColumnPairs* pairs;
  float* out;
};

// Columns [left, right) of one vertical row: the intermediate's rows under `taps` (clamped to
// [0, last_row]) into `out` (pixel `left`, BGRA8, alpha 255).
struct VerticalRow {
  const Rgba32fImage* between;
  const Taps* taps;
  std::int32_t last_row;
  std::int32_t left, right;
  std::uint8_t* out;

  // Pixel `left` of the row read by tap k.
  const float* tap_row(std::size_t k) const {
    return between->row(std::clamp(taps->first + static_cast<std::int32_t>(k), 0, last_row)) +
           std::ptrdiff_t{left} * 4;
  }
};

// The scalar passes (every build): each pixel's sum runs over its taps in order, as the program
// adds them. The reference the wide forms are tested against.
void draw_horizontal(const HorizontalRow& row);
void draw_vertical(const VerticalRow& row);

// The same with AVX2 (Linux x86-64 builds, on processors that have it): two pixels' four
// channels per register, eight pixels of a vertical row at a time; the same operations on every
// lane, so the same bits.
void draw_horizontal_avx2(const HorizontalRow& row);
void draw_vertical_avx2(const VerticalRow& row);

}  // namespace vorn::gpu_sampling::lanczos
