// The Lanczos passes with AVX2. Compiled for AVX2 and FMA, without contraction (no multiply and
// add fuse), and only chosen on a processor that has both.

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gpu_sampling/cpu_math.h"
#include "gpu_sampling/exact_area_planar.h"
#include "gpu_sampling/lanczos.h"
#include "gpu_sampling/simd8.h"

namespace vorn::gpu_sampling::lanczos {
namespace {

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

// The low half's lanes set to a, the high half's to b.
__m256 halves(float a, float b) {
  return _mm256_blend_ps(_mm256_set1_ps(a), _mm256_set1_ps(b), 0xF0);
}

// Taps [from, to) of one column added to its running sum, its four channels in one register.
__m128 add_taps(__m128 sum, const Taps& taps, const float* texels, std::size_t from,
                std::size_t to) {
  for (std::size_t k = from; k < to; ++k) {
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(texels + k * 4), _mm_set1_ps(taps.weights[k])));
  }
  return sum;
}

// A value in the texels' lane order (B, G, R, A) as the intermediate stores it: R, G, B, 1.
__m128 intermediate(__m128 value) {
  return _mm_blend_ps(_mm_permute_ps(value, _MM_SHUFFLE(3, 0, 1, 2)), _mm_set1_ps(1.0f), 0x8);
}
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
  const std::span<const Taps> columns = row.columns;
  if (columns.empty()) return;
  std::int32_t lo = columns.front().first;
  std::int32_t hi = lo;
  for (const Taps& taps : columns) {
    lo = std::min(lo, taps.first);
    hi = std::max(hi, taps.first + static_cast<std::int32_t>(taps.weights.size()) - 1);
  }
  thread_local std::vector<float> texels;
  convert(row.source, row.width, lo, hi, texels);
  auto first_texel = [&](const Taps& taps) {
    return texels.data() + static_cast<std::size_t>(taps.first - lo) * 4;
  };
  std::size_t c = 0;
  for (; c + 2 <= columns.size(); c += 2) {
    const Taps& a = columns[c];
    const Taps& b = columns[c + 1];
    const float* ta = first_texel(a);
    const float* tb = first_texel(b);
    const std::size_t shared = std::min(a.weights.size(), b.weights.size());
    __m256 sum = _mm256_setzero_ps();
    for (std::size_t k = 0; k < shared; ++k) {
      const __m256 texel = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(ta + k * 4)),
                                                _mm_loadu_ps(tb + k * 4), 1);
      sum = _mm256_add_ps(sum, _mm256_mul_ps(texel, halves(a.weights[k], b.weights[k])));
    }
    __m256 value;
    if (a.weights.size() == b.weights.size()) {
      value = _mm256_div_ps(sum, halves(a.total, b.total));
    } else {
      // Each column goes on with its own taps.
      const __m128 low =
          _mm_div_ps(add_taps(_mm256_castps256_ps128(sum), a, ta, shared, a.weights.size()),
                     _mm_set1_ps(a.total));
      const __m128 high =
          _mm_div_ps(add_taps(_mm256_extractf128_ps(sum, 1), b, tb, shared, b.weights.size()),
                     _mm_set1_ps(b.total));
      value = _mm256_set_m128(high, low);
    }
    _mm256_storeu_ps(row.out + c * 4, intermediate(value));
  }
  if (c < columns.size()) {
    const Taps& a = columns[c];
    const __m128 sum = add_taps(_mm_setzero_ps(), a, first_texel(a), 0, a.weights.size());
    _mm_storeu_ps(row.out + c * 4, intermediate(_mm_div_ps(sum, _mm_set1_ps(a.total))));
  }
}

void draw_vertical_avx2(const VerticalRow& row) {
  const Taps& taps = *row.taps;
  const std::size_t count = taps.weights.size();
  thread_local std::vector<const float*> rows;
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
