#pragma once

// Four pixels' values of one channel in one SSE2 register (baseline x86-64, so every build
// target has it): the operations the vectorised programs need that take an instruction of
// their own to stay bit-exact. Plain arithmetic uses the vector operators: one IEEE operation
// per lane, in the order written, as the scalar code.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gpu_sampling/cpu_math.h"

namespace vorn::gpu_sampling {

struct Simd4 {
  using V = cpu::vec4;
  using Bytes = __m128i;  // one byte value per 32-bit lane
  using Mask = __m128;    // all bits set in the lanes where it holds
  static constexpr std::size_t kWidth = 4;

  static V load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, V v) { _mm_storeu_ps(p, v); }
  static V fill(float v) { return _mm_set1_ps(v); }
  static V abs(V x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

  // Ordered comparisons, false where either is not a number, as the scalar operators.
  static Mask less(V a, V b) { return _mm_cmplt_ps(a, b); }
  static Mask less_equal(V a, V b) { return _mm_cmple_ps(a, b); }
  static Mask greater(V a, V b) { return _mm_cmpgt_ps(a, b); }
  static Mask equal(V a, V b) { return _mm_cmpeq_ps(a, b); }
  static Mask both(Mask a, Mask b) { return _mm_and_ps(a, b); }
  static Mask either(Mask a, Mask b) { return _mm_or_ps(a, b); }
  static Mask invert(Mask a) { return _mm_xor_ps(a, _mm_castsi128_ps(_mm_set1_epi32(-1))); }
  // Bit k set where lane k holds.
  static unsigned bits(Mask m) { return static_cast<unsigned>(_mm_movemask_ps(m)); }
  static V select(Mask mask, V if_true, V if_false) {
    return _mm_or_ps(_mm_and_ps(mask, if_true), _mm_andnot_ps(mask, if_false));
  }

  // Up to four 32-bit pixels; lanes past `count` read as opaque white (all bits set).
  static Bytes load_pixels(const std::uint8_t* p, std::size_t count) {
    if (count >= kWidth) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) std::uint8_t bytes[16];
    std::memset(bytes, 0xFF, sizeof bytes);
    std::memcpy(bytes, p, count * 4);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  // Byte kByte of each 32-bit pixel, as a float.
  template <int kByte>
  static V byte_value(Bytes pixels) {
    if constexpr (kByte > 0) pixels = _mm_srli_epi32(pixels, 8 * kByte);
    if constexpr (kByte < 3) pixels = _mm_and_si128(pixels, _mm_set1_epi32(0xFF));
    return _mm_cvtepi32_ps(pixels);
  }

  // MAXPS(a, b) is `a > b ? a : b` and MINPS(a, b) is `a < b ? a : b`, lane by lane, taking b
  // whenever a comparison is false (either is not a number, or the two are equal zeros). So:
  // std::max(a, b), which is `a < b ? b : a`, is MAXPS(b, a); std::min(a, b), `b < a ? b : a`,
  // is MINPS(b, a); the two selects of cpu::saturate are MAXPS(x, 0) and MINPS(that, 1).
  static V max(V a, V b) { return _mm_max_ps(b, a); }
  static V min(V a, V b) { return _mm_min_ps(b, a); }
  static V saturate(V x) { return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1)); }

  // SQRTPS is correctly rounded, as std::sqrt.
  static V sqrt(V x) { return _mm_sqrt_ps(x); }

  // cpu::to_unorm8_saturated for values in [0, 1]: CVTTPS2DQ truncates as the scalar cast.
  static Bytes to_unorm8_saturated(V v) { return _mm_cvttps_epi32(v * 255.0f + 0.5f); }

  // Stores the first `count` (1 to 4) pixels whose channels are bytes in 32-bit lanes: each
  // pixel's B, G, R, A in memory order.
  static void store_bgra8(std::uint8_t* out, std::size_t count, Bytes b, Bytes g, Bytes r,
                          Bytes a) {
    const __m128i pixels = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
                                        _mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(a, 24)));
    if (count == kWidth) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels);
    } else {
      alignas(16) std::uint8_t bytes[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), pixels);
      std::memcpy(out, bytes, count * 4);
    }
  }

  // c / 255 for 16 bytes, bit for bit: c x (1 / 255) in double is within 2^-52 of c / 255, and
  // for c in [0, 255] c / 255 lies at least 2^-33 (relative) from a float's rounding boundary,
  // so rounding the double to float gives the correctly rounded float quotient (checked for all
  // 256). Faster than DIVPS, whose throughput bounds the conversion of a row.
  static void unorm8_to_float(const std::uint8_t* bytes, float* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i words[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
    const __m128d scale = _mm_set1_pd(1.0 / 255.0);
    for (int w = 0; w < 2; ++w) {
      const __m128i dwords[2] = {_mm_unpacklo_epi16(words[w], zero),
                                 _mm_unpackhi_epi16(words[w], zero)};
      for (int d = 0; d < 2; ++d) {
        const __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(dwords[d]), scale);
        const __m128d high = _mm_mul_pd(
            _mm_cvtepi32_pd(_mm_shuffle_epi32(dwords[d], _MM_SHUFFLE(1, 0, 3, 2))), scale);
        _mm_storeu_ps(out + w * 8 + d * 4, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
      }
    }
  }
};

}  // namespace vorn::gpu_sampling
