#pragma once

// The exact-area path of the sampling program (scales above 1 and up to 2 on both axes), row by
// row. A bilinear fetch is a horizontal lerp on each of two source rows followed by a vertical
// lerp, so the horizontal lerps of a source row ("filtered row") serve every output row that
// reads it; they are computed once per row and kept as planes, one per channel, so that the
// vertical lerps and the fringe suppression run many columns at a time. Internal to the CPU
// implementation of the programs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gpu_sampling/cpu_image.h"
#include "gpu_sampling/cpu_sampler.h"
#include "gpu_sampling/scale_parameters.h"

namespace vorn::gpu_sampling::defringe {
class Row;
struct TexelRow;
}  // namespace vorn::gpu_sampling::defringe

namespace vorn::gpu_sampling::lanczos {
struct HorizontalRow;
struct VerticalRow;
}  // namespace vorn::gpu_sampling::lanczos

namespace vorn::gpu_sampling::exact_area {

using cpu::Tap;

// The two bilinear taps that cover one output pixel's footprint along one axis, and their
// weights.
struct AreaTaps {
  Tap first, second;
  float first_weight, second_weight;
};

// Whether the footprint lies within the first tap's two texels and weighs it exactly 1 (at every
// scale seen, whenever it lies there). Then the second tap adds +0 to a sum that is at least
// +0 and the first tap's value stays as it is: a kernel may take that value alone without
// changing a bit. Otherwise it weighs both taps, which is exact in every case.
bool takes_first_alone(const AreaTaps& taps);

// Columns are padded to a multiple of this (the widest kernel's vector), repeating the last.
inline constexpr std::size_t kColumnBlock = 16;

// The horizontal taps of every column of one pass, one array per tap field.
enum TapSet : std::size_t { AreaFirst, AreaSecond, Left, Right, kTapSets };
struct ColumnTable {
  std::size_t columns = 0;  // drawn
  std::size_t stride = 0;   // columns padded to kColumnBlock
  std::array<std::vector<std::int32_t>, kTapSets> i0, i1;
  std::array<std::vector<float>, kTapSets> f;
  std::vector<float> first_weight, second_weight;  // of AreaFirst and AreaSecond
  std::int32_t first_texel = 0;                    // the source texels the taps read
  std::int32_t last_texel = 0;
  // Each kRangeColumns columns: the texels their taps read, whether each of them takes its
  // first area tap alone, and whether each column's Left, Right and AreaFirst taps read three
  // texels: Left (x0, x1), Right (x1, x2), and AreaFirst the Left pair where its i0 is Left's
  // i0, the Right pair elsewhere. A kernel then fetches three texels instead of six; a block
  // where any column differs (at the ends of a row, where taps clamp) fetches all six.
  struct Block {
    std::int32_t first_texel, last_texel;
    bool first_alone;
    bool three_texels;
  };
  static constexpr std::size_t kRangeColumns = 8;  // the narrowest planar kernel's vector
  std::vector<Block> blocks;
  bool first_alone = false;  // in every block
};

// Whether a sampling pass at these scales takes the exact-area path.
bool applies(const ScaleParameters& scale);

// The columns [left, right) of a pass over a source `texels` wide.
ColumnTable make_column_table(const ScaleParameters& scale, std::int32_t left, std::int32_t right,
                              std::int32_t texels);

// The vertical taps of output row y over a source `texels` high.
struct RowTaps {
  AreaTaps area;
  Tap fringe;
};
RowTaps make_row_taps(const ScaleParameters& scale, std::int32_t y, std::int32_t texels);

// One source row's horizontal lerps, one plane per channel, stored block by block: each
// kColumnBlock columns hold their planes in turn, so that a reader of the row walks one stream.
struct FilteredRow {
  enum Plane { AreaR, AreaG, AreaB, AreaA, LeftR, LeftG, LeftB, RightR, RightG, RightB, kPlanes };
  static constexpr std::size_t kBlockFloats = kPlanes * kColumnBlock;
  std::uint64_t draw = 0;  // see next_draw_id()
  std::int32_t row = -1;
  std::vector<float> values;
  // Every AreaA value is exactly 1: the row's texels are all opaque and every column takes its
  // first area tap alone (1 + (1 - 1) x f = 1). Captured desktops are opaque, so the kernels
  // spare such rows' alpha, and the combine of rows that all have it loads none.
  bool unit_alpha = false;

  // Plane p of `column`; the columns after it up to the end of its block follow.
  static std::size_t offset(Plane p, std::size_t column) {
    return column / kColumnBlock * kBlockFloats + p * kColumnBlock + column % kColumnBlock;
  }
  float* at(Plane p, std::size_t column) { return values.data() + offset(p, column); }
  const float* at(Plane p, std::size_t column) const { return values.data() + offset(p, column); }
};

// The six filtered rows one output row mixes.
struct RowInputs {
  const FilteredRow* area_first[2];
  const FilteredRow* area_second[2];
  const FilteredRow* fringe[2];
  RowTaps taps;
  std::size_t columns;
};

// Starts fetching the cache line of `bytes` into the second-level cache. A frame's rows arrive
// cold, and the processor's own prefetch runs only a little ahead and stops at page ends (every
// 1024 texels of a row): the filter asks for a row ahead, line by line as it converts its own,
// so that the fetches spread over the work instead of stalling the conversion. The first-level
// cache is left to the row at work (fetching into it too was measured slower).
inline void prefetch_line(const std::uint8_t* bytes) { __builtin_prefetch(bytes, 0, 2); }

// One implementation of the per-row work for one instruction set: the exact-area path's, the
// defringe program's and the Lanczos passes'. Every kernel gives the same bytes: each lane performs
// the scalar program's operations in its order.
struct Kernel {
  const char* name;
  // Converts the table's texels of one source row and fills `out` (already sized), unit_alpha
  // included; asks for the same texels of `ahead_row`, to be filtered soon, on the way (see
  // prefetch_line).
  void (*filter)(const std::uint8_t* source_row, const std::uint8_t* ahead_row,
                 const ColumnTable& table, std::vector<float>& scratch, FilteredRow& out);
  // Mixes the filtered rows into `columns` BGRA8 pixels.
  void (*combine)(const RowInputs& in, std::uint8_t* out);
  // The defringe program's per-texel values of a row it converts, and its pixels [left, right)
  // of an output row into `out` (pixel `left`).
  void (*defringe_texels)(defringe::TexelRow& texels, std::size_t count);
  void (*defringe)(const defringe::Row& row, std::int32_t left, std::int32_t right,
                   std::uint8_t* out);
  // One row of the horizontal and of the vertical Lanczos pass.
  void (*lanczos_horizontal)(const lanczos::HorizontalRow& row);
  void (*lanczos_vertical)(const lanczos::VerticalRow& row);
};

// The kernels this processor runs, the baseline first; and the fastest of them.
std::span<const Kernel> kernels();
const Kernel& fastest_kernel();

// A new id for the rows of one draw (one source under one table): filtered rows cached for
// earlier draws, of other sources or tables, are never taken for its own.
std::uint64_t next_draw_id();

// Draws one output row of the table's columns into `out` (its first pixel), filtering the
// source rows it needs into this thread's cache of filtered rows.
void draw_row(const Kernel& kernel, const ColumnTable& table, std::uint64_t draw,
              const ConstBgra8View& source, const RowTaps& taps, std::uint8_t* out);

}  // namespace vorn::gpu_sampling::exact_area
