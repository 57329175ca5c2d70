#pragma once

// Sixteen pixels' values of one channel in one AVX-512 register: the same operations as
// Simd4, with the same lane semantics (VMAXPS/VMINPS take the second operand on unordered or
// equal-zero lanes exactly as MAXPS/MINPS). Only for code compiled for AVX-512F and run after
// the processor was checked for it.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace vorn::gpu_sampling {

struct Simd16 {
  using V = __m512;
  using Bytes = __m512i;
  static constexpr std::size_t kWidth = 16;

  static V load(const float* p) { return _mm512_loadu_ps(p); }
  static V max(V a, V b) { return _mm512_max_ps(b, a); }
  static V min(V a, V b) { return _mm512_min_ps(b, a); }
  static V saturate(V x) {
    return _mm512_min_ps(_mm512_max_ps(x, _mm512_setzero_ps()), _mm512_set1_ps(1));
  }
  static V sqrt(V x) { return _mm512_sqrt_ps(x); }
  static Bytes to_unorm8_saturated(V v) { return _mm512_cvttps_epi32(v * 255.0f + 0.5f); }

  static void store_bgra8(std::uint8_t* out, std::size_t count, Bytes b, Bytes g, Bytes r,
                          Bytes a) {
    const __m512i pixels =
        _mm512_or_si512(_mm512_or_si512(b, _mm512_slli_epi32(g, 8)),
                        _mm512_or_si512(_mm512_slli_epi32(r, 16), _mm512_slli_epi32(a, 24)));
    const auto mask = static_cast<__mmask16>((1u << count) - 1u);
    _mm512_mask_storeu_epi32(out, mask, pixels);
  }
};

}  // namespace vorn::gpu_sampling
