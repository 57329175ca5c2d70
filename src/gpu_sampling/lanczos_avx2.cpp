// The Lanczos passes with AVX2. Compiled for AVX2 and FMA, without contraction (no multiply and
// add fuse), and only chosen on a processor that has both.

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "gpu_sampling/cpu_math.h"
#include "gpu_sampling/exact_area_planar.h"
#include "gpu_sampling/lanczos.h"
#include "gpu_sampling/simd8.h"
#include "platform/per_thread.h"

namespace vorn::gpu_sampling::lanczos {
namespace {

// Per-thread scratch, of types of this file only: a template instantiated here with shared
// types would be compiled for AVX2 and could be the copy every other file links to.
struct RowTexels {
  std::vector<float> texels;
};
struct TapRows {
  std::vector<const float*> rows;
};

// Texels [lo, hi] of a source row `width` wide, clamped as fetch_source clamps them, into
// `texels` as B, G, R, A floats (c / 255): texel i at (i - lo) x 4.
void convert(const std::uint8_t* source, std::int32_t width, std::int32_t lo, std::int32_t hi,
             std::vector<float>& texels) {
  texels.resize(static_cast<std::size_t>(hi - lo + 1) * 4);
  float* const out = texels.data();
  const std::int32_t last = width - 1;
  auto one = [&](std::int32_t i) {
    const std::uint8_t* p = source + std::ptrdiff_t{std::clamp(i, 0, last)} * 4;
    float* t = out + static_cast<std::size_t>(i - lo) * 4;
    for (int c = 0; c < 4; ++c) t[c] = cpu::kUnorm8.value[p[c]];
  };
  const std::int32_t begin = std::max(lo, 0);
  const std::int32_t end = std::min(hi, last) + 1;
  std::int32_t i = lo;
  for (; i < begin && i <= hi; ++i) one(i);
  // Two texels at a time where neither is clamped.
  for (; i + 2 <= end; i += 2) {
    const __m256i bytes = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + std::ptrdiff_t{i} * 4)));
    _mm256_storeu_ps(out + static_cast<std::size_t>(i - lo) * 4,
                     exact_area::planar::unorm8_to_float<Simd8>(_mm256_cvtepi32_ps(bytes)));
  }
  for (; i <= hi; ++i) one(i);
}

// A value in the texels' lane order (B, G, R, A) as the intermediate stores it: R, G, B, 1.
__m256 intermediate(__m256 value) {
  return _mm256_blend_ps(_mm256_permute_ps(value, _MM_SHUFFLE(3, 0, 1, 2)), _mm256_set1_ps(1.0f),
                         0x88);
}

// Eight pixels' R, G, B, A bytes (one per 32-bit lane, two pixels per register, in order) stored
// as B, G, R and 255.
void store_bgra8(std::uint8_t* out, const __m256i (&rgba)[4]) {
  // The packs work within 128-bit halves: they leave pixels 0, 2, 4, 6, 1, 3, 5, 7.
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(rgba[0], rgba[1]),
                                            _mm256_packus_epi32(rgba[2], rgba[3]));
  const __m256i ordered =
      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  const __m256i bgr = _mm256_shuffle_epi8(
      ordered, _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1, 2, 1, 0, -1,
                                6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_or_si256(bgr, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

}  // namespace

void draw_horizontal_avx2(const HorizontalRow& row) {
  const std::size_t columns = row.columns.size();
  if (columns == 0) return;
  const ColumnPairs& pairs = *row.pairs;
  static platform::PerThread<RowTexels> row_texels;
  std::vector<float>& texels = row_texels.get().texels;
  convert(row.source, row.width, pairs.first_texel, pairs.last_texel, texels);
  const std::size_t taps = pairs.taps;
  const float* const weights = pairs.weights.data();
  // Pair p's taps added up, kPairs pairs at a time: a sum waits on the one before it, so that
  // independent sums side by side keep the adder busy.
  auto draw = [&]<std::size_t kPairs>(std::size_t p, std::integral_constant<std::size_t, kPairs>) {
    const float* first[kPairs][2];
    __m256 sum[kPairs];
    for (std::size_t j = 0; j < kPairs; ++j) {
      for (std::size_t half = 0; half < 2; ++half) {
        first[j][half] =
            texels.data() +
            static_cast<std::size_t>(pairs.first[2 * (p + j) + half] - pairs.first_texel) * 4;
      }
      sum[j] = _mm256_setzero_ps();
    }
    for (std::size_t k = 0; k < taps; ++k) {
      for (std::size_t j = 0; j < kPairs; ++j) {
        const __m256 texel =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(first[j][0] + k * 4)),
                                 _mm_loadu_ps(first[j][1] + k * 4), 1);
        const __m256 weight = _mm256_loadu_ps(weights + ((p + j) * taps + k) * 8);
        sum[j] = _mm256_add_ps(sum[j], _mm256_mul_ps(texel, weight));
      }
    }
    for (std::size_t j = 0; j < kPairs; ++j) {
      const std::size_t pair = p + j;
      const __m256 value =
          intermediate(_mm256_div_ps(sum[j], _mm256_loadu_ps(pairs.totals.data() + pair * 8)));
      if (2 * pair + 1 < columns) {
        _mm256_storeu_ps(row.out + pair * 8, value);
      } else {
        _mm_storeu_ps(row.out + pair * 8, _mm256_castps256_ps128(value));
      }
    }
  };
  constexpr std::size_t kPairs = 4;
  const std::size_t count = (columns + 1) / 2;
  std::size_t p = 0;
  for (; p + kPairs <= count; p += kPairs) draw(p, std::integral_constant<std::size_t, kPairs>{});
  for (; p < count; ++p) draw(p, std::integral_constant<std::size_t, 1>{});
}

void draw_vertical_avx2(const VerticalRow& row) {
  const Taps& taps = *row.taps;
  const std::size_t count = taps.weights.size();
  static platform::PerThread<TapRows> tap_rows;
  std::vector<const float*>& rows = tap_rows.get().rows;
  rows.resize(count);
  for (std::size_t k = 0; k < count; ++k) rows[k] = row.tap_row(k);
  const auto pixels = static_cast<std::size_t>(row.right - row.left);
  const __m256 total = _mm256_set1_ps(taps.total);
  std::size_t x = 0;
  // Eight pixels' sums stay in registers across the taps.
  for (; x + 8 <= pixels; x += 8) {
    __m256 sum[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                     _mm256_setzero_ps()};
    for (std::size_t k = 0; k < count; ++k) {
      const __m256 w = _mm256_set1_ps(taps.weights[k]);
      const float* p = rows[k] + x * 4;
      for (std::size_t j = 0; j < 4; ++j) {
        sum[j] = _mm256_add_ps(sum[j], _mm256_mul_ps(w, _mm256_loadu_ps(p + j * 8)));
      }
    }
    __m256i rgba[4];
    for (std::size_t j = 0; j < 4; ++j) {
      rgba[j] = Simd8::to_unorm8_saturated(Simd8::saturate(_mm256_div_ps(sum[j], total)));
    }
    store_bgra8(row.out + x * 4, rgba);
  }
  for (; x < pixels; ++x) {
    float value[3];
    for (std::size_t channel = 0; channel < 3; ++channel) {
      float sum = 0.0f;
      for (std::size_t k = 0; k < count; ++k) sum += taps.weights[k] * rows[k][x * 4 + channel];
      value[channel] = cpu::saturate(sum / taps.total);
    }
    std::uint8_t* p = row.out + x * 4;
    p[0] = cpu::to_unorm8(value[2]);
    p[1] = cpu::to_unorm8(value[1]);
    p[2] = cpu::to_unorm8(value[0]);
    p[3] = cpu::to_unorm8(1.0f);
  }
}

}  // namespace vorn::gpu_sampling::lanczos
