#pragma once

// Eight pixels' values of one channel in one AVX2 register: the operations of Simd16 with the
// same lane semantics. Only for code compiled for AVX2 and FMA and run after the processor was
// checked for both.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace vorn::gpu_sampling {

struct Simd8 {
  using V = __m256;
  using Bytes = __m256i;
  using Mask = __m256;
  using Index = __m256i;
  static constexpr std::size_t kWidth = 8;

  static V load(const float* p) { return _mm256_loadu_ps(p); }
  static V fill(float v) { return _mm256_set1_ps(v); }
  static V abs(V x) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x); }
  static Mask less(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static Mask less_equal(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  static Mask greater(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static Mask equal(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  static Mask both(Mask a, Mask b) { return _mm256_and_ps(a, b); }
  static Mask either(Mask a, Mask b) { return _mm256_or_ps(a, b); }
  static Mask invert(Mask a) {
    return _mm256_xor_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
  }
  static unsigned bits(Mask m) { return static_cast<unsigned>(_mm256_movemask_ps(m)); }
  static V max(V a, V b) { return _mm256_max_ps(b, a); }
  static V min(V a, V b) { return _mm256_min_ps(b, a); }
  static V saturate(V x) {
    return _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1));
  }
  static V sqrt(V x) { return _mm256_sqrt_ps(x); }
  static Bytes to_unorm8_saturated(V v) { return _mm256_cvttps_epi32(v * 255.0f + 0.5f); }

  static void store_bgra8(std::uint8_t* out, std::size_t count, Bytes b, Bytes g, Bytes r,
                          Bytes a) {
    const __m256i pixels =
        _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                        _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(a, 24)));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out), first(count), pixels);
  }

  static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static Index load_index(const std::int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static Index splat(std::int32_t v) { return _mm256_set1_epi32(v); }
  static Index sub(Index a, Index b) { return _mm256_sub_epi32(a, b); }
  static Mask equal(Index a, Index b) { return _mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)); }
  static V select(Mask mask, V if_true, V if_false) {
    return _mm256_blendv_ps(if_false, if_true, mask);
  }
  // Lane k: (low, high)[index[k]], index in [0, 16): each half permuted, then the lanes whose
  // index passes 7 taken from the high one.
  static V permute2(V low, Index index, V high) {
    const __m256 from_high = _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, splat(7)));
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, index),
                            _mm256_permutevar8x32_ps(high, index), from_high);
  }
  static V gather(Index index, const float* base) { return _mm256_i32gather_ps(base, index, 4); }
  // Lanes past `count` read as opaque white (all bits set).
  static Bytes load_pixels(const std::uint8_t* p, std::size_t count) {
    const __m256i lanes = first(count);
    return _mm256_or_si256(_mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes),
                           _mm256_xor_si256(lanes, _mm256_set1_epi32(-1)));
  }
  static Bytes bit_and(Bytes a, Bytes b) { return _mm256_and_si256(a, b); }
  // Whether every pixel's alpha byte is 255.
  static bool all_opaque(Bytes pixels) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(pixels, alpha), alpha)) == -1;
  }
  // Byte kByte of each 32-bit pixel, as a float.
  template <int kByte>
  static V byte_value(Bytes pixels) {
    if constexpr (kByte > 0) pixels = _mm256_srli_epi32(pixels, 8 * kByte);
    if constexpr (kByte < 3) pixels = _mm256_and_si256(pixels, _mm256_set1_epi32(0xFF));
    return _mm256_cvtepi32_ps(pixels);
  }
  static V fmadd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }

 private:
  // Lanes below `count` set (all bits), the others clear.
  static __m256i first(std::size_t count) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(splat(static_cast<std::int32_t>(count < kWidth ? count : kWidth)),
                              lanes);
  }
};

}  // namespace vorn::gpu_sampling
