#pragma once

// The linear clamping sampler of the programs, along one axis. Internal to the CPU
// implementation of the programs.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn::gpu_sampling::cpu {

// A bilinear fetch along one axis: texels i0 and i1 mixed by f.
struct Tap {
  std::int32_t i0, i1;
  float f;
};

// Texel centres at .5, neighbours clamped to the edge.
inline Tap make_tap(float coordinate, std::int32_t extent) {
  const float x = coordinate * static_cast<float>(extent) - 0.5f;
  const float base = std::floor(x);
  const auto i = static_cast<std::int32_t>(base);
  return {std::clamp(i, 0, extent - 1), std::clamp(i + 1, 0, extent - 1), x - base};
}

}  // namespace vorn::gpu_sampling::cpu
