#pragma once

// Four pixels' values of one channel in one SSE2 register (baseline x86-64, so every build
// target has it), with the operations of cpu_math.h that need an instruction of their own to
// stay bit-exact. Plain arithmetic uses the vector operators: one IEEE operation per lane, in
// the order written, as the scalar code.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "gpu_sampling/cpu_math.h"

namespace vorn::gpu_sampling::simd4 {

using cpu::vec4;

inline vec4 load(const float* p) { return _mm_loadu_ps(p); }
inline void store(float* p, vec4 v) { _mm_storeu_ps(p, v); }

// MAXPS(a, b) is `a > b ? a : b` and MINPS(a, b) is `a < b ? a : b`, lane by lane, taking b
// whenever a comparison is false (either is not a number, or the two are equal zeros). So:
// std::max(a, b), which is `a < b ? b : a`, is MAXPS(b, a); std::min(a, b), `b < a ? b : a`,
// is MINPS(b, a); the two selects of cpu::saturate are MAXPS(x, 0) and MINPS(that, 1).
inline vec4 max(vec4 a, vec4 b) { return _mm_max_ps(b, a); }
inline vec4 min(vec4 a, vec4 b) { return _mm_min_ps(b, a); }
inline vec4 saturate(vec4 x) { return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1)); }

// SQRTPS is correctly rounded, as std::sqrt.
inline vec4 sqrt(vec4 x) { return _mm_sqrt_ps(x); }

inline vec4 lerp(vec4 x, vec4 y, vec4 s) { return x + s * (y - x); }

inline vec4 smoothstep(float lo, float hi, vec4 x) {
  const vec4 t = saturate((x - lo) / (hi - lo));
  return t * t * (3.0f - 2.0f * t);
}

inline vec4 max3(vec4 r, vec4 g, vec4 b) { return max(r, max(g, b)); }
inline vec4 min3(vec4 r, vec4 g, vec4 b) { return min(r, min(g, b)); }
inline vec4 saturation(vec4 r, vec4 g, vec4 b) { return max3(r, g, b) - min3(r, g, b); }
inline vec4 luma(vec4 r, vec4 g, vec4 b) {
  return r * cpu::kLuma.r + g * cpu::kLuma.g + b * cpu::kLuma.b;
}

// cpu::to_unorm8_saturated for four values in [0, 1]: CVTTPS2DQ truncates as the scalar cast.
inline __m128i to_unorm8_saturated(vec4 v) { return _mm_cvttps_epi32(v * 255.0f + 0.5f); }

// c / 255 for 16 bytes, bit for bit: c x (1 / 255) in double is within 2^-52 of c / 255, and for
// c in [0, 255] c / 255 lies at least 2^-33 (relative) from a float's rounding boundary, so
// rounding the double to float gives the correctly rounded float quotient (checked for all 256).
// Faster than DIVPS, whose throughput bounds the conversion of a row.
inline void unorm8_to_float(const std::uint8_t* bytes, float* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i words[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
  const __m128d scale = _mm_set1_pd(1.0 / 255.0);
  for (int w = 0; w < 2; ++w) {
    const __m128i dwords[2] = {_mm_unpacklo_epi16(words[w], zero),
                               _mm_unpackhi_epi16(words[w], zero)};
    for (int d = 0; d < 2; ++d) {
      const __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(dwords[d]), scale);
      const __m128d high =
          _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(dwords[d], _MM_SHUFFLE(1, 0, 3, 2))), scale);
      _mm_storeu_ps(out + w * 8 + d * 4, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
    }
  }
}

// Stores the first `count` (1 to 4) of four pixels whose channels are bytes in 32-bit lanes:
// each pixel's B, G, R, A in memory order.
inline void store_bgra8(std::uint8_t* out, std::size_t count, __m128i b, __m128i g, __m128i r,
                        __m128i a) {
  const __m128i pixels = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                                      _mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(a, 24)));
  if (count == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
  } else {
    alignas(16) std::uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), pixels);
    std::memcpy(out, bytes, count * 4);
  }
}

}  // namespace vorn::gpu_sampling::simd4
