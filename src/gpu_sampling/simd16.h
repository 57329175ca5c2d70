#pragma once

// Sixteen pixels' values of one channel in one AVX-512 register: the same operations as
// Simd4, with the same lane semantics (VMAXPS/VMINPS take the second operand on unordered or
// equal-zero lanes exactly as MAXPS/MINPS), and those of the planar filter. Only for code
// compiled for AVX-512F and run after the processor was checked for it.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace vorn::gpu_sampling {

struct Simd16 {
  using V = __m512;
  using Bytes = __m512i;
  using Mask = __mmask16;
  using Index = __m512i;
  static constexpr std::size_t kWidth = 16;

  static V load(const float* p) { return _mm512_loadu_ps(p); }
  static V fill(float v) { return _mm512_set1_ps(v); }
  static V abs(V x) { return _mm512_abs_ps(x); }
  static Mask less(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
  static Mask less_equal(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
  static Mask greater(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
  static Mask equal(V a, V b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
  static Mask both(Mask a, Mask b) { return static_cast<Mask>(a & b); }
  static Mask either(Mask a, Mask b) { return static_cast<Mask>(a | b); }
  static Mask invert(Mask a) { return static_cast<Mask>(~a); }
  static unsigned bits(Mask m) { return m; }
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
    _mm512_mask_storeu_epi32(out, first(count), pixels);
  }

  // The planar filter's operations.
  static void store(float* p, V v) { _mm512_storeu_ps(p, v); }
  static Index load_index(const std::int32_t* p) { return _mm512_loadu_si512(p); }
  static Index splat(std::int32_t v) { return _mm512_set1_epi32(v); }
  static Index sub(Index a, Index b) { return _mm512_sub_epi32(a, b); }
  static Mask equal(Index a, Index b) { return _mm512_cmpeq_epi32_mask(a, b); }
  static V select(Mask mask, V if_true, V if_false) {
    return _mm512_mask_blend_ps(mask, if_false, if_true);
  }
  // Lane k: (low, high)[index[k]], index in [0, 32).
  static V permute2(V low, Index index, V high) { return _mm512_permutex2var_ps(low, index, high); }
  // The masked form: the plain one starts from an undefined register, which GCC 12 warns of.
  static V gather(Index index, const float* base) {
    return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), __mmask16{0xFFFF}, index, base, 4);
  }
  // Up to sixteen 32-bit pixels; a masked load reads nothing after the first `count`.
  // Lanes past `count` read as opaque white (all bits set).
  static Bytes load_pixels(const std::uint8_t* p, std::size_t count) {
    return _mm512_mask_loadu_epi32(_mm512_set1_epi32(-1), first(count), p);
  }
  static Bytes bit_and(Bytes a, Bytes b) { return _mm512_and_si512(a, b); }
  // Whether every pixel's alpha byte is 255.
  static bool all_opaque(Bytes pixels) {
    const auto alpha = static_cast<int>(0xFF000000u);
    return _mm512_cmpeq_epi32_mask(_mm512_and_si512(pixels, _mm512_set1_epi32(alpha)),
                                   _mm512_set1_epi32(alpha)) == 0xFFFF;
  }
  // Byte kByte of each 32-bit pixel, as a float.
  template <int kByte>
  static V byte_value(Bytes pixels) {
    if constexpr (kByte > 0) pixels = _mm512_srli_epi32(pixels, 8 * kByte);
    if constexpr (kByte < 3) pixels = _mm512_and_si512(pixels, _mm512_set1_epi32(0xFF));
    return _mm512_cvtepi32_ps(pixels);
  }
  static V fmadd(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }

 private:
  static __mmask16 first(std::size_t count) {
    return static_cast<__mmask16>(count >= kWidth ? 0xFFFFu : (1u << count) - 1u);
  }
};

}  // namespace vorn::gpu_sampling
