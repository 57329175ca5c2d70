#pragma once

// The filtered-row fill of the kernels with variable permutes (AVX2, AVX-512), written once over
// a SIMD type S: each source row is converted into planes, one per channel, and S::kWidth
// columns' taps are fetched with one two-register permute per channel wherever their texels lie
// within 2 x S::kWidth of each other (every group at scales up to about 1.8), with a gather
// elsewhere. Included only by the files compiled for those instruction sets.

#include <algorithm>
#include <utility>
#include <vector>

#include "gpu_sampling/exact_area.h"

namespace vorn::gpu_sampling::exact_area::planar {

// c / 255 for whole numbers c in [0, 255], bit for bit: 1 / 255 split into a float and the
// float nearest the rest, c x high + (c x low rounded) is within 2^-46 (relative) of c / 255,
// which lies at least 2^-33 from a float's rounding boundary; the fused step rounds once, to
// the correctly rounded quotient (the kernel tests cover all 256). A division would bound the
// conversion of a row.
template <class S>
typename S::V unorm8_to_float(typename S::V c) {
  using V = typename S::V;
  constexpr float kHigh = 1.0f / 255.0f;
  constexpr auto kLow = static_cast<float>(1.0 / 255.0 - static_cast<double>(kHigh));
  return S::fmadd(c, V{} + kHigh, c * kLow);
}

// The table's texels of a source row as four planes in stored order (B, G, R, A), each the
// correctly rounded c / 255, followed by padding that the permutes load but never select. The
// alpha plane is left out of rows with unit alpha (FilteredRow::unit_alpha), which never read it.
struct TexelPlanes {
  const float* data;
  std::size_t length;  // floats per plane
  bool unit_alpha;
  const float* plane(int channel) const { return data + channel * length; }
};

template <class S>
TexelPlanes convert_texels(const std::uint8_t* source_row, const std::uint8_t* ahead_row,
                           const ColumnTable& table, std::vector<float>& scratch) {
  constexpr std::size_t kWidth = S::kWidth;
  const auto count = static_cast<std::size_t>(table.last_texel - table.first_texel + 1);
  const std::size_t length = (count + kWidth - 1) / kWidth * kWidth + 2 * kWidth;
  scratch.resize(4 * length);
  float* const planes = scratch.data();  // read once: the stores may alias the vector
  const std::uint8_t* texels = source_row + std::size_t(table.first_texel) * 4;
  const std::uint8_t* ahead = ahead_row + std::size_t(table.first_texel) * 4;
  auto convert = [&]<int... kByte>(std::size_t j, typename S::Bytes pixels,
                                   std::integer_sequence<int, kByte...>) {
    (S::store(planes + kByte * length + j,
              unorm8_to_float<S>(S::template byte_value<kByte>(pixels))),
     ...);
  };
  typename S::Bytes all_bits = S::load_pixels(texels, 0);  // every bit set
  for (std::size_t j = 0; j < count; j += kWidth) {
    prefetch_line(ahead + j * 4);
    const typename S::Bytes pixels = S::load_pixels(texels + j * 4, count - j);
    convert(j, pixels, std::integer_sequence<int, 0, 1, 2>{});
    all_bits = S::bit_and(all_bits, pixels);
  }
  const bool unit_alpha = S::all_opaque(all_bits) && table.first_alone;
  if (!unit_alpha) {
    for (std::size_t j = 0; j < count; j += kWidth) {
      convert(j, S::load_pixels(texels + j * 4, count - j), std::integer_sequence<int, 3>{});
    }
  }
  return {planes, length, unit_alpha};
}

// Output planes R, G, B, A read the texel channels 2, 1, 0, 3.
inline constexpr int kChannel[4] = {2, 1, 0, 3};

// The table's arrays and the output planes as plain pointers, read once per row: the stores
// may alias anything, so members reached through the table would be loaded again after each.
struct Columns {
  const std::int32_t* i0[kTapSets];
  const std::int32_t* i1[kTapSets];
  const float* f[kTapSets];
  const float* first_weight;
  const float* second_weight;
  float* out;  // the filtered row's values

  Columns(const ColumnTable& table, FilteredRow& row)
      : first_weight(table.first_weight.data()),
        second_weight(table.second_weight.data()),
        out(row.values.data()) {
    for (std::size_t s = 0; s < kTapSets; ++s) {
      i0[s] = table.i0[s].data();
      i1[s] = table.i1[s].data();
      f[s] = table.f[s].data();
    }
  }
};

// S::kWidth columns from column i: fetch(index, channel) gives the channel of the texels at the
// indices, made relative by `offset`. Inlined, so that the fetch's registers stay registers.
template <class S, class Fetch>
[[gnu::always_inline]] inline void filter_columns(const Columns& columns, std::size_t i,
                                                  const ColumnTable::Block& span, bool unit_alpha,
                                                  typename S::Index offset, Fetch fetch) {
  const bool first_alone = span.first_alone;
  using V = typename S::V;
  typename S::Index i0[kTapSets], i1[kTapSets];
  V f[kTapSets];
  for (std::size_t s = 0; s < kTapSets; ++s) {
    if (s == AreaSecond && first_alone) continue;
    i0[s] = S::sub(S::load_index(columns.i0[s] + i), offset);
    i1[s] = S::sub(S::load_index(columns.i1[s] + i), offset);
    f[s] = S::load(columns.f[s] + i);
  }
  auto sample = [&](TapSet s, int channel) {
    const V t0 = fetch(i0[s], channel);
    const V t1 = fetch(i1[s], channel);
    return t0 + (t1 - t0) * f[s];
  };
  const V first_weight = first_alone ? V{} : S::load(columns.first_weight + i);
  const V second_weight = first_alone ? V{} : S::load(columns.second_weight + i);
  using P = FilteredRow;
  float* values = columns.out + P::offset(P::AreaR, i);
  auto store = [values](int plane, V v) { S::store(values + plane * kColumnBlock, v); };
  // Plane p's area value from its AreaFirst sample.
  auto area_of = [&](int p, V first) {
    if (first_alone) return first;
    return first * first_weight + sample(AreaSecond, kChannel[p]) * second_weight;
  };
  store(P::AreaA, unit_alpha ? V{} + 1.0f : area_of(3, sample(AreaFirst, kChannel[3])));
  if (!span.three_texels) {
    for (int p = 0; p < 3; ++p) {
      store(P::AreaR + p, area_of(p, sample(AreaFirst, kChannel[p])));
      store(P::LeftR + p, sample(Left, kChannel[p]));
      store(P::RightR + p, sample(Right, kChannel[p]));
    }
    return;
  }
  // The same operations on the same values: Right's first texel is Left's second, and the area
  // tap's texels and difference are those of Left or of Right.
  const typename S::Mask area_left = S::equal(i0[AreaFirst], i0[Left]);
  for (int p = 0; p < 3; ++p) {
    const V x0 = fetch(i0[Left], kChannel[p]);
    const V x1 = fetch(i1[Left], kChannel[p]);
    const V x2 = fetch(i1[Right], kChannel[p]);
    const V d01 = x1 - x0, d12 = x2 - x1;
    const V area = S::select(area_left, x0, x1) + S::select(area_left, d01, d12) * f[AreaFirst];
    store(P::AreaR + p, area_of(p, area));
    store(P::LeftR + p, x0 + d01 * f[Left]);
    store(P::RightR + p, x1 + d12 * f[Right]);
  }
}

template <class S>
void filter(const std::uint8_t* source_row, const std::uint8_t* ahead_row, const ColumnTable& table,
            std::vector<float>& scratch, FilteredRow& out) {
  using V = typename S::V;
  constexpr std::size_t kWidth = S::kWidth;
  constexpr std::size_t kRanges = kWidth / ColumnTable::kRangeColumns;
  static_assert(kColumnBlock % kWidth == 0 && kWidth % ColumnTable::kRangeColumns == 0);
  const TexelPlanes texels = convert_texels<S>(source_row, ahead_row, table, scratch);
  out.unit_alpha = texels.unit_alpha;
  const Columns columns(table, out);
  for (std::size_t i = 0; i < table.stride; i += kWidth) {
    ColumnTable::Block span = table.blocks[i / ColumnTable::kRangeColumns];
    for (std::size_t r = 1; r < kRanges; ++r) {
      const ColumnTable::Block& next = table.blocks[i / ColumnTable::kRangeColumns + r];
      span = {std::min(span.first_texel, next.first_texel),
              std::max(span.last_texel, next.last_texel), span.first_alone && next.first_alone,
              span.three_texels && next.three_texels};
    }
    if (span.last_texel - span.first_texel < static_cast<std::int32_t>(2 * kWidth)) {
      const auto at = static_cast<std::size_t>(span.first_texel - table.first_texel);
      V low[4], high[4];
      for (int c = 0; c < 4; ++c) {
        low[c] = S::load(texels.plane(c) + at);
        high[c] = S::load(texels.plane(c) + at + kWidth);
      }
      filter_columns<S>(
          columns, i, span, texels.unit_alpha, S::splat(span.first_texel),
          [&](typename S::Index index, int c) { return S::permute2(low[c], index, high[c]); });
    } else {
      filter_columns<S>(
          columns, i, span, texels.unit_alpha, S::splat(table.first_texel),
          [&](typename S::Index index, int c) { return S::gather(index, texels.plane(c)); });
    }
  }
}

}  // namespace vorn::gpu_sampling::exact_area::planar
