#pragma once

// The kernels of the exact-area path, and the body they share: the vertical lerps and the fringe
// suppression of one output row, written once over a SIMD type S (Simd4 or Simd16) and compiled
// in each kernel's file for its instruction set.

#include <algorithm>

#include "gpu_sampling/cpu_math.h"
#include "gpu_sampling/exact_area.h"

namespace vorn::gpu_sampling::exact_area {

extern const Kernel kSse2Kernel;
#ifdef VORN_AVX512_KERNEL
extern const Kernel kAvx512Kernel;
#endif

template <class S>
struct LaneMath {
  using V = typename S::V;
  static V lerp(V x, V y, V s) { return x + s * (y - x); }
  static V lerp(V x, V y, float s) { return x + (y - x) * s; }
  static V smoothstep(float lo, float hi, V x) {
    const V t = S::saturate((x - lo) / (hi - lo));
    return t * t * (3.0f - 2.0f * t);
  }
  static V saturation(V r, V g, V b) { return S::max(r, S::max(g, b)) - S::min(r, S::min(g, b)); }
  static V luma(V r, V g, V b) { return r * cpu::kLuma.r + g * cpu::kLuma.g + b * cpu::kLuma.b; }
};

// The scalar program's operations, lane by lane, S::kWidth pixels at a time.
template <class S>
void combine_row(const RowInputs& in, std::uint8_t* out) {
  using V = typename S::V;
  using M = LaneMath<S>;
  using P = FilteredRow;
  const AreaTaps& area = in.taps.area;
  const float fringe_f = in.taps.fringe.f;
  for (std::size_t i = 0; i < in.columns; i += S::kWidth) {
    auto at = [i](const FilteredRow* f, P::Plane p) { return S::load(f->plane(p) + i); };
    auto vertical = [&](const FilteredRow* const(&rows)[2], P::Plane p, float f) {
      return M::lerp(at(rows[0], p), at(rows[1], p), f);
    };
    auto area_sum = [&](P::Plane p) {
      return vertical(in.area_first, p, area.first.f) * area.first_weight +
             vertical(in.area_second, p, area.second.f) * area.second_weight;
    };
    auto fringe = [&](P::Plane p) { return vertical(in.fringe, p, fringe_f); };
    const V ar = area_sum(P::AreaR), ag = area_sum(P::AreaG), ab = area_sum(P::AreaB);
    const V aa = area_sum(P::AreaA);
    // (left + 2 area + right) / 4, summed in the scalar program's order.
    const V lowr = (fringe(P::LeftR) + 2.0f * ar + fringe(P::RightR)) * 0.25f;
    const V lowg = (fringe(P::LeftG) + 2.0f * ag + fringe(P::RightG)) * 0.25f;
    const V lowb = (fringe(P::LeftB) + 2.0f * ab + fringe(P::RightB)) * 0.25f;
    const V area_luma = M::luma(ar, ag, ab);
    const V low_luma = M::luma(lowr, lowg, lowb);
    const V acr = ar - area_luma, acg = ag - area_luma, acb = ab - area_luma;
    const V lcr = lowr - low_luma, lcg = lowg - low_luma, lcb = lowb - low_luma;
    const V neutral_gate = 1.0f - M::smoothstep(0.04f, 0.18f, M::saturation(lowr, lowg, lowb));
    const V dr = acr - lcr, dg = acg - lcg, db = acb - lcb;
    const V distance = S::sqrt(dr * dr + dg * dg + db * db);
    const V artifact_gate = S::saturate(distance * 8.0f) * neutral_gate * 0.85f;
    auto result = [&](V area_chroma, V low_chroma) {
      return S::to_unorm8_saturated(
          S::saturate(area_luma + M::lerp(area_chroma, low_chroma, artifact_gate)));
    };
    S::store_bgra8(out + i * 4, std::min(S::kWidth, in.columns - i), result(acb, lcb),
                   result(acg, lcg), result(acr, lcr), S::to_unorm8_saturated(S::saturate(aa)));
  }
}

}  // namespace vorn::gpu_sampling::exact_area
