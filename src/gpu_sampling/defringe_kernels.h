/*
 * Pulls the channels of fringed pixels towards their own luma and leaves the other pixels' bytes
 * alone. texel_values first fills the derived planes of a TexelRow from its R, G and B; draw_lanes
 * then reads those planes through Row at offsets around each pixel. It narrows its work with bit
 * masks: done lanes drop out first, then unchanged ones, and only a subset of the rest reaches
 * stroke_confidence. A pixel moves by its confidence times a gate, so either one at zero keeps its
 * colour.
 */
#pragma once

// The defringe program S::kWidth pixels at a time, written once over a SIMD type S (Simd4,
// Simd8, Simd16) and compiled in each kernel's file for its instruction set. Each lane performs
// the scalar program's operations (defringe::draw_reference) in its order; its early returns and
// skipped pairs become masks, and a step no lane of a vector needs is skipped for the vector.
// Only the stroke search, which few pixels reach, runs lane by lane in its scalar form.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "gpu_sampling/defringe.h"
#include "gpu_sampling/exact_area_kernels.h"

namespace vorn::gpu_sampling::defringe {

template <class S>
struct DefringeMath : exact_area::LaneMath<S> {
  using V = typename S::V;

  static V length(V r, V g, V b) { return S::sqrt(r * r + g * g + b * b); }

  // How far green lies outside the span of red and blue, relative to saturation. For (0.2, 0.6,
  // 0.4), outside is max(-0.4, 0.2) = 0.2; with green between the other two it is negative and
  // becomes 0. The small addend makes a grey texel give 0 instead of 0 / 0.
  static V order_error(V r, V g, V b) {
    const V outside = S::max(S::min(r, b) - g, g - S::max(r, b));
    return S::max(S::fill(0.0f), outside) / (DefringeMath::saturation(r, g, b) + 0.00001f);
  }

  // The reversal of the pair (a, b), each given by its channels.
  static V pair_reversal(V ar, V ag, V ab, V br, V bg, V bb) {
    // The six channel values are walked as one line, once as R G B of a then b, once as B G R.
    // Each walk's total variation less its net change is 0 when the values only rise or only fall.
    // For a = (0, 0.2, 0.4) and b = (0.6, 0.8, 1), rgb is 1.0 and so is the net change, giving 0;
    // bgr is 1.8 against 0.2, giving about 0.89. The minimum accepts a pair that is monotone in
    // either order.
    const V within = S::abs(ar - ag) + S::abs(ag - ab) + S::abs(br - bg) + S::abs(bg - bb);
    const V rgb = within + S::abs(ab - br);
    const V bgr = within + S::abs(ar - bb);
    const V zero = S::fill(0.0f);
    return S::min(S::max(zero, rgb - S::abs(bb - ar)) / (rgb + 0.00001f),
                  S::max(zero, bgr - S::abs(br - ab)) / (bgr + 0.00001f));
  }
};

// R, G and B must be filled before this runs. The last step may read and write past count: with 21
// texels and width 8 it covers 16 to 23. That overshoot has to stay within kPadding, or it would
// run into the next plane.
template <class S>
void texel_values(TexelRow& texels, std::size_t count) {
  using V = typename S::V;
  using M = DefringeMath<S>;
  float* const values = texels.values.data();
  auto plane = [&](TexelRow::Plane p, std::size_t i) {
    return values + static_cast<std::size_t>(p) * texels.stride + i;
  };
  for (std::size_t i = 0; i < count; i += S::kWidth) {
    const V r = S::load(plane(TexelRow::R, i));
    const V g = S::load(plane(TexelRow::G, i));
    const V b = S::load(plane(TexelRow::B, i));
    const V saturation = M::saturation(r, g, b);
    const V mean = (r + g + b) / 3.0f;
    const V other_r = r - mean;
    const V other_g = g - mean;
    const V other_b = b - mean;
    S::store(plane(TexelRow::Light, i), M::luma(r, g, b));
    // Exactly 0 from saturation 0.08 upwards, which the tests against zero in draw_lanes rely on
    // to drop a texel as an anchor; 0.05 gives 0.5.
    S::store(plane(TexelRow::Neutral, i), 1.0f - M::smoothstep(0.02f, 0.08f, saturation));
    S::store(plane(TexelRow::OtherR, i), other_r);
    S::store(plane(TexelRow::OtherG, i), other_g);
    S::store(plane(TexelRow::OtherB, i), other_b);
    S::store(plane(TexelRow::OtherLength, i), M::length(other_r, other_g, other_b));
    // The ratio is faded out for nearly grey texels, where dividing by a tiny saturation would
    // blow up small channel differences.
    S::store(plane(TexelRow::Order, i),
             M::order_error(r, g, b) * M::smoothstep(0.02f, 0.08f, saturation));
  }
}

// Reads the planes from four columns before `left` to four after the last pixel, plus a vector's
// overshoot. `out` receives pixel `left` at its first byte.
template <class S>
void draw_lanes(const Row& row, std::int32_t left, std::int32_t right, std::uint8_t* out) {
  using V = typename S::V;
  using Mask = typename S::Mask;
  using M = DefringeMath<S>;
  const V zero = S::fill(0.0f);
  const std::uint8_t* in = row.source().row(row.y());
  for (std::int32_t x = left; x < right; x += static_cast<std::int32_t>(S::kWidth)) {
    const std::size_t count = std::min<std::size_t>(S::kWidth, static_cast<std::size_t>(right - x));
    // One bit per real pixel: three remaining pixels give 0b111, so spare lanes never count as
    // work.
    const unsigned lanes = (1u << count) - 1u;
    const std::uint8_t* own = in + std::ptrdiff_t{x} * 4;
    std::uint8_t* target = out + std::ptrdiff_t{x - left} * 4;
    // Every pixel the program returns as it is gets its own bytes: round(c / 255 x 255) is c
    // for every byte c. The pixels it changes are written over below.
    std::memcpy(target, own, count * 4);
    const auto pixels = S::load_pixels(own, count);  // spare lanes: white, so grey and done
    const V b = S::template byte_value<0>(pixels) / 255.0f;
    const V g = S::template byte_value<1>(pixels) / 255.0f;
    const V r = S::template byte_value<2>(pixels) / 255.0f;
    const V own_saturation = M::saturation(r, g, b);
    // Plane p at offset k from each lane's pixel.
    auto at = [&](Row::Plane p, std::int32_t k) { return S::load(row.at(p, x + k)); };

    V lo = at(TexelRow::Light, -3);
    V hi = lo;
    for (std::int32_t k = -2; k <= 3; ++k) {
      lo = S::min(lo, at(TexelRow::Light, k));
      hi = S::max(hi, at(TexelRow::Light, k));
    }
    // Flat means that luma varies by at most 0.09 over the seven texels from -3 to 3.
    const Mask flat = S::less_equal(hi - lo, S::fill(0.09f));
    const Mask weak = S::less(own_saturation, S::fill(0.08f));
    const unsigned done = S::bits(S::either(S::equal(own_saturation, zero), S::both(flat, weak)));
    if ((~done & lanes) == 0) continue;

    const V centre_light = at(TexelRow::Light, 0);
    const V chroma_r = r - centre_light;
    const V chroma_g = g - centre_light;
    const V chroma_b = b - centre_light;
    const V magnitude = M::length(chroma_r, chroma_g, chroma_b);
    V confidence = zero;
    // Flat lanes are left out because their confidence is forced to zero after the loops.
    const unsigned pairs = ~done & ~S::bits(flat) & lanes;
    // The pair (l, r) of the window of seven texels centred on each pixel, as offsets.
    for (std::int32_t l = -3; l <= -1 && pairs != 0; ++l) {
      for (std::int32_t rk = 1; rk <= 3; ++rk) {
        const V anchors = at(TexelRow::Neutral, l) * at(TexelRow::Neutral, rk);
        const Mask counts = S::invert(S::less_equal(anchors, zero));
        if ((S::bits(counts) & pairs) == 0) continue;
        const V light_l = at(TexelRow::Light, l);
        const V light_r = at(TexelRow::Light, rk);
        const V pair_lo = S::min(light_l, light_r);
        const V pair_hi = S::max(light_l, light_r);
        // 1 while the centre's luma is within the pair's range or at most 0.015 outside it, 0 from
        // 0.08 outside. With a pair of 0.2 and 0.7 and a centre of 0.73, the excess is 0.03 and
        // the result about 0.87.
        const V in_range =
            1.0f -
            M::smoothstep(0.015f, 0.08f, S::max(pair_lo - centre_light, centre_light - pair_hi));
        const V edge = M::smoothstep(0.1f, 0.35f, pair_hi - pair_lo) * in_range;
        const V same_background = 1.0f - M::smoothstep(0.03f, 0.12f, pair_hi - pair_lo);
        const V background = (light_l + light_r) / 2.0f;
        const V excursion = centre_light - background;
        V pair_evidence = zero;
        // The other case than an edge: both anchors have about the same luma and the centre stands
        // out from it by more than 0.1.
        const Mask stroke_pair = S::both(S::greater(same_background, zero),
                                         S::greater(S::abs(excursion), S::fill(0.1f)));
        const unsigned strokes = S::bits(stroke_pair) & S::bits(counts) & pairs;
        if (strokes != 0) {
          // Looks between the anchors for a partner of the centre. The pair (-1, 1) has none,
          // since only offset 0 lies between.
          for (std::int32_t j = l + 1; j < rk; ++j) {
            if (j == 0) continue;
            const V light_j = at(TexelRow::Light, j);
            // Measured from luma, like the centre's chroma; the OtherR to OtherB planes are
            // measured from the channel mean and cannot stand in here.
            const V other_r = at(TexelRow::R, j) - light_j;
            const V other_g = at(TexelRow::G, j) - light_j;
            const V other_b = at(TexelRow::B, j) - light_j;
            const V other_length = M::length(other_r, other_g, other_b);
            // Skips a partner with almost no chroma, whose length is a divisor below, and one that
            // is not on the centre's side of the background.
            const Mask skip = S::either(S::less(other_length, S::fill(0.000001f)),
                                        S::less_equal(excursion * (light_j - background), zero));
            if ((~S::bits(skip) & strokes) == 0) continue;
            // The negated cosine between the two chromas: 1 for exactly opposite hues, -1 for
            // equal ones. A grey lane can divide by zero here, but it is in done and its result is
            // not written.
            const V opposition = -(chroma_r * other_r + chroma_g * other_g + chroma_b * other_b) /
                                 (magnitude * other_length);
            const V balance = S::min(magnitude, other_length) / S::max(magnitude, other_length);
            const V stroke =
                M::smoothstep(0.1f, 0.35f, S::min(S::abs(excursion), S::abs(light_j - background)));
            const V evidence = stroke * M::smoothstep(0.55f, 0.92f, opposition) *
                               M::smoothstep(0.12f, 0.5f, balance);
            pair_evidence = S::select(skip, pair_evidence, S::max(pair_evidence, evidence));
          }
          // The loop runs if a single lane needs it, so the lanes that are not stroke pairs are
          // cleared again.
          pair_evidence = S::select(stroke_pair, pair_evidence, zero);
        }
        confidence = S::select(
            counts, S::max(confidence, anchors * S::max(edge, same_background * pair_evidence)),
            confidence);
      }
    }
    confidence = S::select(flat, zero, confidence);

    auto any_neutral = [&](std::int32_t from, std::int32_t to) {
      Mask any = S::greater(at(TexelRow::Neutral, from), zero);
      for (std::int32_t k = from + 1; k <= to; ++k) {
        any = S::either(any, S::greater(at(TexelRow::Neutral, k), zero));
      }
      return any;
    };
    const Mask anchored = S::both(any_neutral(-4, -1), any_neutral(1, 4));
    // Without confidence, a lane goes on only if the stroke search could still supply some: it
    // must be saturated enough and have a partly neutral texel within four columns on both sides.
    const Mask unchanged =
        S::both(S::equal(confidence, zero), S::either(weak, S::invert(anchored)));
    const unsigned changed = ~done & ~S::bits(unchanged) & lanes;
    if (changed == 0) continue;

    // The refinement gate.
    const V mean = (r + g + b) / 3.0f;
    const V direction_r = r - mean;
    const V direction_g = g - mean;
    const V direction_b = b - mean;
    const V m = M::length(direction_r, direction_g, direction_b);
    V order = M::order_error(r, g, b);
    V reversal = zero;
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
      for (std::int32_t dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        auto near = [&](Row::Plane p) { return S::load(row.at(dy, p, x + dx)); };
        const V other_length = near(TexelRow::OtherLength);
        // Only neighbours of similar hue count: at least a quarter of the centre's chroma length
        // and a cosine above 0.95.
        const Mask skip = S::either(S::less(other_length, m * 0.25f),
                                    S::less_equal(direction_r * near(TexelRow::OtherR) +
                                                      direction_g * near(TexelRow::OtherG) +
                                                      direction_b * near(TexelRow::OtherB),
                                                  0.95f * m * other_length));
        if ((~S::bits(skip) & changed) == 0) continue;
        order = S::select(skip, order, S::max(order, near(TexelRow::Order)));
        if (dy == 0) {
          const V nr = near(TexelRow::R);
          const V ng = near(TexelRow::G);
          const V nb = near(TexelRow::B);
          // The left pixel goes first, as pair_reversal walks the channels in screen order.
          const V n_reversal = dx < 0 ? M::pair_reversal(nr, ng, nb, r, g, b)
                                      : M::pair_reversal(r, g, b, nr, ng, nb);
          reversal = S::select(skip, reversal, S::max(reversal, n_reversal));
        }
      }
    }
    // Either measure reaching 0.01 closes the gate completely; both must be at most 0.0025 for it
    // to be fully open.
    const V gate = (1.0f - M::smoothstep(0.0025f, 0.01f, order)) *
                   (1.0f - M::smoothstep(0.0025f, 0.01f, reversal));

    // The search is skipped where its answer could not matter: a closed gate makes the mix zero
    // anyway.
    const unsigned search = changed & S::bits(S::greater(gate, zero)) &
                            S::bits(S::less(confidence, S::fill(1.0f))) & ~S::bits(weak);
    if (search != 0) {
      float values[S::kWidth];
      S::store(values, confidence);
      for (unsigned k = 0; k < S::kWidth; ++k) {
        if ((search >> k & 1u) != 0) {
          values[k] =
              std::max(values[k], stroke_confidence(row.source(), row.scale(),
                                                    x + static_cast<std::int32_t>(k), row.y()));
        }
      }
      confidence = S::load(values);
    }
    // At least 4% of the colour difference stays: at full confidence and gate, a channel of 0.8
    // with luma 0.5 becomes 0.512.
    const V mix = 0.96f * (confidence * gate);
    auto channel = [&](V c) {
      return S::to_unorm8_saturated(S::saturate(M::lerp(c, centre_light, mix)));
    };
    const V alpha = S::template byte_value<3>(pixels) / 255.0f;
    std::uint8_t result[S::kWidth * 4];
    S::store_bgra8(result, S::kWidth, channel(b), channel(g), channel(r),
                   S::to_unorm8_saturated(S::saturate(alpha)));
    // Copying lane by lane keeps the bytes of unchanged pixels and avoids writing beyond `right`
    // in a partial vector.
    for (unsigned k = 0; k < S::kWidth; ++k) {
      if ((changed >> k & 1u) != 0) std::memcpy(target + k * 4, result + k * 4, 4);
    }
  }
}

}  // namespace vorn::gpu_sampling::defringe
