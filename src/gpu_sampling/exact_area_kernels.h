#pragma once

// The kernels of the exact-area path, and the body they share: the vertical lerps and the fringe
// suppression of one output row, written once over a SIMD type S (Simd4, Simd8, Simd16) and
// compiled in each kernel's file for its instruction set.

#include <algorithm>

#include "gpu_sampling/cpu_math.h"
#include "gpu_sampling/exact_area.h"

namespace vorn::gpu_sampling::exact_area {

extern const Kernel kSse2Kernel;
#ifdef VORN_WIDE_KERNELS
extern const Kernel kAvx2Kernel;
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

// The scalar program's operations, lane by lane, S::kWidth pixels at a time; kFirstAlone as
// takes_first_alone() of the row's area taps, kUnitAlpha when every area row read has
// unit_alpha: their AreaA values are then 1, and every column's alpha that of 1.
template <class S, bool kFirstAlone, bool kUnitAlpha>
void combine_columns(const RowInputs& in, std::uint8_t* out) {
  using V = typename S::V;
  using M = LaneMath<S>;
  using P = FilteredRow;
  const AreaTaps& area = in.taps.area;
  auto weigh = [&](V first_row, auto second_row) {
    if constexpr (kFirstAlone) return first_row;
    return first_row * area.first_weight + second_row() * area.second_weight;
  };
  auto alpha_of = [](V area_alpha) { return S::to_unorm8_saturated(S::saturate(area_alpha)); };
  const V one = V{} + 1.0f;
  const auto unit_alpha = alpha_of(
      weigh(M::lerp(one, one, area.first.f), [&] { return M::lerp(one, one, area.second.f); }));
  // Plain pointers, read once: the output stores may alias anything, so members reached
  // through the rows would be loaded again after each.
  const float* const first[2] = {in.area_first[0]->values.data(), in.area_first[1]->values.data()};
  const float* const second[2] = {in.area_second[0]->values.data(),
                                  in.area_second[1]->values.data()};
  const float* const fringe_rows[2] = {in.fringe[0]->values.data(), in.fringe[1]->values.data()};
  for (std::size_t i = 0; i < in.columns; i += S::kWidth) {
    auto vertical = [i](const float* const(&rows)[2], P::Plane p, float f) {
      const std::size_t at = P::offset(p, i);
      return M::lerp(S::load(rows[0] + at), S::load(rows[1] + at), f);
    };
    auto area_sum = [&](int p) {
      const auto plane = P::Plane(P::AreaR + p);
      return weigh(vertical(first, plane, area.first.f),
                   [&] { return vertical(second, plane, area.second.f); });
    };
    auto fringe = [&](P::Plane p) { return vertical(fringe_rows, p, in.taps.fringe.f); };
    const V ar = area_sum(0), ag = area_sum(1), ab = area_sum(2);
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
                   result(acg, lcg), result(acr, lcr),
                   kUnitAlpha ? unit_alpha : alpha_of(area_sum(3)));
  }
}

template <class S, bool kFirstAlone>
void combine_alpha(const RowInputs& in, std::uint8_t* out) {
  const bool unit_alpha =
      in.area_first[0]->unit_alpha && in.area_first[1]->unit_alpha &&
      (kFirstAlone || (in.area_second[0]->unit_alpha && in.area_second[1]->unit_alpha));
  if (unit_alpha) {
    combine_columns<S, kFirstAlone, true>(in, out);
  } else {
    combine_columns<S, kFirstAlone, false>(in, out);
  }
}

template <class S>
void combine_row(const RowInputs& in, std::uint8_t* out) {
  if (takes_first_alone(in.taps.area)) {
    combine_alpha<S, true>(in, out);
  } else {
    combine_alpha<S, false>(in, out);
  }
}

}  // namespace vorn::gpu_sampling::exact_area
