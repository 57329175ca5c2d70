// The AVX-512 kernel: sixteen columns at a time, on planar texels. Compiled for AVX-512F and
// only chosen on a processor that has it.

#include <algorithm>

#include "gpu_sampling/exact_area_kernels.h"
#include "gpu_sampling/simd16.h"

namespace vorn::gpu_sampling::exact_area {
namespace {

constexpr std::size_t kWidth = Simd16::kWidth;
static_assert(kColumnBlock == kWidth);

// The source row's texels [first, last] as four planes in stored order (B, G, R, A), each the
// correctly rounded c / 255, followed by padding that the permutes load but never select.
struct TexelPlanes {
  const float* data;
  std::size_t length;  // floats per plane
  const float* plane(int channel) const { return data + channel * length; }
};

// c / 255 for whole numbers c in [0, 255], bit for bit: the product with the rounded reciprocal
// is off by at most one unit in the last place, and one fused correction step (remainder, then
// quotient) lands on the correctly rounded quotient for every such c (the kernel tests cover
// all 256). DIVPS would bound the conversion of a row.
__m512 unorm8_to_float(__m512 c) {
  const __m512 reciprocal = _mm512_set1_ps(1.0f / 255.0f);
  const __m512 estimate = _mm512_mul_ps(c, reciprocal);
  const __m512 remainder = _mm512_fnmadd_ps(estimate, _mm512_set1_ps(255.0f), c);
  return _mm512_fmadd_ps(remainder, reciprocal, estimate);
}

TexelPlanes convert_texels(const std::uint8_t* source_row, std::int32_t first, std::int32_t last,
                           std::vector<float>& scratch) {
  const auto count = static_cast<std::size_t>(last - first + 1);
  const std::size_t length = (count + kWidth - 1) / kWidth * kWidth + 2 * kWidth;
  scratch.resize(4 * length);
  float* const planes = scratch.data();  // read once: the stores may alias the vector
  const std::uint8_t* texels = source_row + std::size_t(first) * 4;
  const __m512i low_byte = _mm512_set1_epi32(0xFF);
  for (std::size_t j = 0; j < count; j += kWidth) {
    // A masked load reads none of the bytes after the row's last texel.
    const std::size_t left = count - j;
    const auto mask = static_cast<__mmask16>(left >= kWidth ? 0xFFFFu : (1u << left) - 1u);
    const __m512i pixels = _mm512_maskz_loadu_epi32(mask, texels + j * 4);
    const __m512i channels[4] = {_mm512_and_si512(pixels, low_byte),
                                 _mm512_and_si512(_mm512_srli_epi32(pixels, 8), low_byte),
                                 _mm512_and_si512(_mm512_srli_epi32(pixels, 16), low_byte),
                                 _mm512_srli_epi32(pixels, 24)};
    for (int channel = 0; channel < 4; ++channel) {
      _mm512_storeu_ps(planes + channel * length + j,
                       unorm8_to_float(_mm512_cvtepi32_ps(channels[channel])));
    }
  }
  return {scratch.data(), length};
}

// Output planes R, G, B, A read the texel channels 2, 1, 0, 3.
constexpr int kChannel[4] = {2, 1, 0, 3};

// The table's arrays and the output planes as plain pointers, read once per row: the stores
// may alias anything, so members reached through the table would be loaded again after each.
struct Columns {
  const std::int32_t* i0[kTapSets];
  const std::int32_t* i1[kTapSets];
  const float* f[kTapSets];
  const float* first_weight;
  const float* second_weight;
  float* out;  // the filtered row's values
};

// Sixteen columns from column i: fetch(index, channel) gives the channel of the texels at
// sixteen indices, made relative by `offset`.
template <class Fetch>
void filter_block(const Columns& columns, std::size_t i, bool reads_second, __m512i offset,
                  Fetch fetch) {
  __m512i i0[kTapSets], i1[kTapSets];
  __m512 f[kTapSets];
  for (std::size_t s = 0; s < kTapSets; ++s) {
    if (s == AreaSecond && !reads_second) continue;
    i0[s] = _mm512_sub_epi32(_mm512_loadu_si512(columns.i0[s] + i), offset);
    i1[s] = _mm512_sub_epi32(_mm512_loadu_si512(columns.i1[s] + i), offset);
    f[s] = _mm512_loadu_ps(columns.f[s] + i);
  }
  auto sample = [&](TapSet s, int channel) {
    const __m512 t0 = fetch(i0[s], channel);
    const __m512 t1 = fetch(i1[s], channel);
    return t0 + (t1 - t0) * f[s];
  };
  const __m512 first_weight = _mm512_loadu_ps(columns.first_weight + i);
  const __m512 second_weight = _mm512_loadu_ps(columns.second_weight + i);
  using P = FilteredRow;
  float* block = columns.out + P::offset(P::AreaR, i);
  auto store = [block](int plane, __m512 v) { _mm512_storeu_ps(block + plane * kWidth, v); };
  for (int p = 0; p < 4; ++p) {
    __m512 area = sample(AreaFirst, kChannel[p]) * first_weight;
    if (reads_second) area = area + sample(AreaSecond, kChannel[p]) * second_weight;
    store(P::AreaR + p, area);
  }
  for (int p = 0; p < 3; ++p) {
    store(P::LeftR + p, sample(Left, kChannel[p]));
    store(P::RightR + p, sample(Right, kChannel[p]));
  }
}

// Where a block's taps lie within 32 texels (every block at scales up to about 1.8), each fetch
// is one two-register permute; otherwise a gather.
void filter(const std::uint8_t* source_row, const ColumnTable& table, std::vector<float>& scratch,
            FilteredRow& out) {
  const TexelPlanes texels =
      convert_texels(source_row, table.first_texel, table.last_texel, scratch);
  Columns columns{};
  for (std::size_t s = 0; s < kTapSets; ++s) {
    columns.i0[s] = table.i0[s].data();
    columns.i1[s] = table.i1[s].data();
    columns.f[s] = table.f[s].data();
  }
  columns.first_weight = table.first_weight.data();
  columns.second_weight = table.second_weight.data();
  columns.out = out.values.data();
  for (std::size_t b = 0; b < table.blocks.size(); ++b) {
    const ColumnTable::Block& block = table.blocks[b];
    const std::size_t i = b * kColumnBlock;
    if (block.last_texel - block.first_texel < static_cast<std::int32_t>(2 * kWidth)) {
      const auto at = static_cast<std::size_t>(block.first_texel - table.first_texel);
      __m512 low[4], high[4];
      for (int c = 0; c < 4; ++c) {
        low[c] = _mm512_loadu_ps(texels.plane(c) + at);
        high[c] = _mm512_loadu_ps(texels.plane(c) + at + kWidth);
      }
      filter_block(
          columns, i, block.reads_second, _mm512_set1_epi32(block.first_texel),
          [&](__m512i index, int c) { return _mm512_permutex2var_ps(low[c], index, high[c]); });
    } else {
      filter_block(
          columns, i, block.reads_second, _mm512_set1_epi32(table.first_texel),
          [&](__m512i index, int c) { return _mm512_i32gather_ps(index, texels.plane(c), 4); });
    }
  }
}

}  // namespace

const Kernel kAvx512Kernel{"avx512", filter, combine_row<Simd16>};

}  // namespace vorn::gpu_sampling::exact_area
