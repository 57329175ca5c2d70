#include "gpu_sampling/exact_area.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <tuple>
#include <utility>

#include "gpu_sampling/exact_area_kernels.h"
#include "platform/per_thread.h"

namespace vorn::gpu_sampling::exact_area {
namespace {

using cpu::make_tap;

AreaTaps area_axis(float first, float last, float extent, std::int32_t texels) {
  const float base = std::floor(first);
  const float span = last - first;
  const float c0 = std::max(0.0f, std::min(last, base + 1.0f) - std::max(first, base)) / span;
  const float c1 =
      std::max(0.0f, std::min(last, base + 2.0f) - std::max(first, base + 1.0f)) / span;
  const float c2 =
      std::max(0.0f, std::min(last, base + 3.0f) - std::max(first, base + 2.0f)) / span;
  const float blend = c0 + c1 > 0.0f ? c1 / (c0 + c1) : 0.0f;
  return {make_tap((base + 0.5f + blend) / extent, texels),
          make_tap((base + 2.5f) / extent, texels), c0 + c1, c2};
}

void append(ColumnTable& table, TapSet set, const Tap& tap) {
  table.i0[set].push_back(tap.i0);
  table.i1[set].push_back(tap.i1);
  table.f[set].push_back(tap.f);
  table.first_texel = std::min({table.first_texel, tap.i0, tap.i1});
  table.last_texel = std::max({table.last_texel, tap.i0, tap.i1});
}

// See ColumnTable::Block.
bool reads_three_texels(const ColumnTable& table, std::size_t column) {
  auto pair = [&](TapSet s) { return std::pair(table.i0[s][column], table.i1[s][column]); };
  const auto [area, left, right] = std::tuple(pair(AreaFirst), pair(Left), pair(Right));
  return left.second == right.first && area == (area.first == left.first ? left : right);
}

std::atomic<std::uint64_t> last_draw_id{0};

// The filtered rows one thread computed last, across output rows and passes.
struct RowCache {
  std::array<FilteredRow, 8> slots;
  std::vector<float> scratch;  // the kernel's converted source texels
};

// The filtered source row `row`, computed unless cached; never evicts a row of `needed`, so
// references returned for them stay valid together.
const FilteredRow& filtered_row(RowCache& cache, const Kernel& kernel, const ColumnTable& table,
                                std::uint64_t draw, const ConstBgra8View& source, std::int32_t row,
                                const std::int32_t (&needed)[6]) {
  FilteredRow* victim = nullptr;
  for (FilteredRow& slot : cache.slots) {
    const bool same_draw = slot.draw == draw;
    if (same_draw && slot.row == row) return slot;
    const bool in_use =
        same_draw && std::find(std::begin(needed), std::end(needed), slot.row) != std::end(needed);
    if (!in_use && (victim == nullptr || !same_draw || slot.row < victim->row)) victim = &slot;
  }
  victim->draw = draw;
  victim->row = row;
  victim->values.resize(table.stride * FilteredRow::kPlanes);
  // A thread filters rows in order, up to two per output row: a row three ahead arrives while it
  // draws the next output row or the one after.
  constexpr std::int32_t kRowsAhead = 3;
  const std::int32_t ahead = std::min(row + kRowsAhead, source.size.height - 1);
  kernel.filter(source.row(row), source.row(ahead), table, cache.scratch, *victim);
  return *victim;
}

}  // namespace

bool takes_first_alone(const AreaTaps& taps) {
  return taps.second_weight == 0.0f && taps.first_weight == 1.0f;
}

bool applies(const ScaleParameters& scale) {
  const float sx = scale.source_width / scale.target_width;
  const float sy = scale.source_height / scale.target_height;
  return sx > 1.0001f && sx <= 2.0f && sy > 1.0001f && sy <= 2.0f;
}

ColumnTable make_column_table(const ScaleParameters& scale, std::int32_t left, std::int32_t right,
                              std::int32_t texels) {
  ColumnTable table;
  table.columns = static_cast<std::size_t>(std::max(right - left, 0));
  table.stride = (table.columns + kColumnBlock - 1) / kColumnBlock * kColumnBlock;
  table.first_texel = texels - 1;
  table.last_texel = 0;
  const float sx = scale.source_width / scale.target_width;
  const float offset = 0.5f / scale.source_width;
  for (std::size_t c = 0; c < table.stride; ++c) {
    // The columns after the last repeat it: filtered, never drawn.
    const auto t = static_cast<float>(
        left + static_cast<std::int32_t>(std::min(c, std::max<std::size_t>(table.columns, 1) - 1)));
    const float centre = (t + 0.5f) / scale.target_width;
    const AreaTaps area = area_axis(t * sx, (t + 1.0f) * sx, scale.source_width, texels);
    append(table, AreaFirst, area.first);
    append(table, AreaSecond, area.second);
    append(table, Left, make_tap(centre - offset, texels));
    append(table, Right, make_tap(centre + offset, texels));
    table.first_weight.push_back(area.first_weight);
    table.second_weight.push_back(area.second_weight);
  }
  for (std::size_t c = 0; c < table.stride; c += ColumnTable::kRangeColumns) {
    ColumnTable::Block block{texels - 1, 0, true, true};
    for (std::size_t k = c; k < c + ColumnTable::kRangeColumns; ++k) {
      for (std::size_t s = 0; s < kTapSets; ++s) {
        block.first_texel = std::min(block.first_texel, table.i0[s][k]);
        block.last_texel = std::max(block.last_texel, table.i1[s][k]);
      }
      block.first_alone =
          block.first_alone &&
          takes_first_alone({{}, {}, table.first_weight[k], table.second_weight[k]});
      block.three_texels = block.three_texels && reads_three_texels(table, k);
    }
    table.blocks.push_back(block);
  }
  table.first_alone = std::all_of(table.blocks.begin(), table.blocks.end(),
                                  [](const ColumnTable::Block& b) { return b.first_alone; });
  return table;
}

RowTaps make_row_taps(const ScaleParameters& scale, std::int32_t y, std::int32_t texels) {
  const auto t = static_cast<float>(y);
  const float sy = scale.source_height / scale.target_height;
  return {area_axis(t * sy, (t + 1.0f) * sy, scale.source_height, texels),
          make_tap((t + 0.5f) / scale.target_height, texels)};
}

std::span<const Kernel> kernels() {
  static const std::vector<Kernel> available = [] {
    std::vector<Kernel> list{kSse2Kernel};
#ifdef VORN_WIDE_KERNELS
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
      list.push_back(kAvx2Kernel);
    }
    // Its Lanczos passes are the AVX2 ones.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")) {
      list.push_back(kAvx512Kernel);
    }
#endif
    return list;
  }();
  return available;
}

const Kernel& fastest_kernel() { return kernels().back(); }

std::uint64_t next_draw_id() { return last_draw_id.fetch_add(1, std::memory_order_relaxed) + 1; }

void draw_row(const Kernel& kernel, const ColumnTable& table, std::uint64_t draw,
              const ConstBgra8View& source, const RowTaps& taps, std::uint8_t* out) {
  static platform::PerThread<RowCache> caches;
  RowCache& cache = caches.get();
  const AreaTaps& area = taps.area;
  // Rows whose values cannot reach the result are not filtered (at the end of a thread's rows
  // they would be filtered for nothing): those of a second area tap the combine leaves out, and
  // the second row of a tap of fraction 0, which adds (r1 - r0) x 0 = +0 to the first, since
  // filtered values are finite. The row already needed stands in for them.
  const Tap& second = takes_first_alone(area) ? area.first : area.second;
  auto second_row = [](const Tap& tap) { return tap.f != 0.0f ? tap.i1 : tap.i0; };
  const std::int32_t needed[6] = {area.first.i0,  second_row(area.first),
                                  second.i0,      second_row(second),
                                  taps.fringe.i0, second_row(taps.fringe)};
  auto row = [&](int k) {
    return &filtered_row(cache, kernel, table, draw, source, needed[k], needed);
  };
  const RowInputs in{{row(0), row(1)}, {row(2), row(3)}, {row(4), row(5)}, taps, table.columns};
  kernel.combine(in, out);
}

}  // namespace vorn::gpu_sampling::exact_area
