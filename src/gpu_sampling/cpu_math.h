#pragma once

// HLSL's vector arithmetic in 32-bit floats, as the programs use it. Internal to the CPU
// implementation of the programs.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::gpu_sampling::cpu {

struct float3 {
  float r, g, b;
};
struct float4 {
  float r, g, b, a;
  float3 rgb() const { return {r, g, b}; }
};

inline float3 operator+(float3 x, float3 y) { return {x.r + y.r, x.g + y.g, x.b + y.b}; }
inline float3 operator-(float3 x, float3 y) { return {x.r - y.r, x.g - y.g, x.b - y.b}; }
inline float3 operator*(float3 x, float3 y) { return {x.r * y.r, x.g * y.g, x.b * y.b}; }
inline float3 operator/(float3 x, float3 y) { return {x.r / y.r, x.g / y.g, x.b / y.b}; }
inline float3 operator+(float3 x, float s) { return {x.r + s, x.g + s, x.b + s}; }
inline float3 operator-(float3 x, float s) { return {x.r - s, x.g - s, x.b - s}; }
inline float3 operator-(float s, float3 x) { return {s - x.r, s - x.g, s - x.b}; }
inline float3 operator+(float s, float3 x) { return {s + x.r, s + x.g, s + x.b}; }
inline float3 operator*(float3 x, float s) { return {x.r * s, x.g * s, x.b * s}; }
inline float3 operator*(float s, float3 x) { return {x.r * s, x.g * s, x.b * s}; }
inline float3 operator/(float3 x, float s) { return {x.r / s, x.g / s, x.b / s}; }
inline float3& operator+=(float3& x, float3 y) { return x = x + y; }

// Four lanes in one SIMD register (a GCC/Clang vector extension): one texel, lanes in the
// texture's stored order (B, G, R, A).
typedef float vec4 __attribute__((vector_size(16)));

inline vec4 lerp(vec4 x, vec4 y, float s) { return x + (y - x) * s; }

inline float dot(float3 x, float3 y) { return x.r * y.r + x.g * y.g + x.b * y.b; }
inline float length(float3 x) { return std::sqrt(dot(x, x)); }

// saturate() of HLSL: not-a-number becomes 0. Two value selects, so that loops using it stay
// free of branches and vectorise.
inline float saturate(float x) {
  const float low = x > 0.0f ? x : 0.0f;
  return low < 1.0f ? low : 1.0f;
}
inline float3 saturate(float3 x) { return {saturate(x.r), saturate(x.g), saturate(x.b)}; }

inline float lerp(float x, float y, float s) { return x + s * (y - x); }
inline float3 lerp(float3 x, float3 y, float s) {
  return {lerp(x.r, y.r, s), lerp(x.g, y.g, s), lerp(x.b, y.b, s)};
}
inline float4 lerp(float4 x, float4 y, float s) {
  return {lerp(x.r, y.r, s), lerp(x.g, y.g, s), lerp(x.b, y.b, s), lerp(x.a, y.a, s)};
}

inline float smoothstep(float lo, float hi, float x) {
  const float t = saturate((x - lo) / (hi - lo));
  return t * t * (3.0f - 2.0f * t);
}

inline float max3(float3 c) { return std::max(c.r, std::max(c.g, c.b)); }
inline float min3(float3 c) { return std::min(c.r, std::min(c.g, c.b)); }
inline float saturation(float3 c) { return max3(c) - min3(c); }

inline constexpr float3 kLuma{0.2126f, 0.7152f, 0.0722f};
inline float luma(float3 c) { return dot(c, kLuma); }

// UNORM8 <-> float as the GPU converts them: c / 255 on read, round(saturate(v) x 255) on write.
struct Unorm8Table {
  float value[256];
  constexpr Unorm8Table() : value() {
    for (int i = 0; i < 256; ++i) value[i] = static_cast<float>(i) / 255.0f;
  }
};
inline constexpr Unorm8Table kUnorm8{};

// For a value saturate() returned: saturate is the identity on [0, 1], so the write can skip it.
inline std::uint8_t to_unorm8_saturated(float v) {
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(v * 255.0f + 0.5f));
}
inline std::uint8_t to_unorm8(float v) { return to_unorm8_saturated(saturate(v)); }

}  // namespace vorn::gpu_sampling::cpu
