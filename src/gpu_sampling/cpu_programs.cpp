/*
 * Evaluates the sampling programs on the CPU, one output row at a time. make_pass_taps first
 * computes the weights that depend only on geometry; a CpuPass then joins them with input, output
 * and scissor, and run_rows picks the row function of its program. Exact-area, defringe and
 * Lanczos rows go through the kernel from exact_area::fastest_kernel(), while bilinear and upscale
 * rows are computed here pixel by pixel. Working rows are kept in platform::PerThread storage
 * rather than in the pass, and draw ids tell rows cached for one pass from those of another.
 */
#include "gpu_sampling/cpu_programs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "gpu_sampling/cpu_math.h"
#include "gpu_sampling/defringe.h"
#include "gpu_sampling/ewa_table.h"
#include "gpu_sampling/exact_area.h"
#include "platform/per_thread.h"

namespace vorn::gpu_sampling {
namespace {

using cpu::float3;
using cpu::float4;
using cpu::kUnorm8;
using cpu::lerp;
using cpu::luma;
using cpu::make_tap;
using cpu::saturate;
using cpu::saturation;
using cpu::smoothstep;
using cpu::Tap;
using cpu::vec4;
using LanczosTaps = lanczos::Taps;

constexpr float kPi = 3.141592653589793f;

// Bytes are stored B, G, R, A, so red comes from p[2]. The coordinates are not clamped here and
// must lie inside the image.
float4 load(const ConstBgra8View& image, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = image.row(y) + std::ptrdiff_t{x} * 4;
  return {kUnorm8.value[p[2]], kUnorm8.value[p[1]], kUnorm8.value[p[0]], kUnorm8.value[p[3]]};
}

[[gnu::always_inline]] inline void store(const Bgra8View& image, std::int32_t x, std::int32_t y,
                                         float4 c) {
  std::uint8_t* p = image.row(y) + std::ptrdiff_t{x} * 4;
  p[0] = cpu::to_unorm8(c.b);
  p[1] = cpu::to_unorm8(c.g);
  p[2] = cpu::to_unorm8(c.r);
  p[3] = cpu::to_unorm8(c.a);
}

// Blends along x within each of the two rows, then blends the rows along y. f is the share of the
// second texel, so f = 0 returns the first.
float4 sample(const ConstBgra8View& image, const Tap& x, const Tap& y) {
  const float4 top = lerp(load(image, x.i0, y.i0), load(image, x.i1, y.i0), x.f);
  const float4 bottom = lerp(load(image, x.i0, y.i1), load(image, x.i1, y.i1), x.f);
  return lerp(top, bottom, y.f);
}

// sinc(x) times sinc(x / 3), zero from |x| = 3 on. The test near 0 avoids dividing 0 by 0 at the
// centre. For example, x = 0.5 gives about 0.637 x 0.955 = 0.608.
float lanczos(float x) {
  if (std::abs(x) >= 3.0f) return 0.0f;
  if (std::abs(x) < 0.0000001f) return 1.0f;
  const float px = kPi * x;
  const float third = px / 3.0f;
  return (std::sin(px) / px) * (std::sin(third) / third);
}

// The taps of one Lanczos output pixel along one axis; the same for every pixel of the column
// (horizontal pass) or row (vertical pass).
LanczosTaps lanczos_taps(std::int32_t p, float source_extent, float target_extent) {
  // s is the number of source texels per target pixel. When reducing, the kernel is stretched by s
  // so that it takes in the texels between output pixels; when enlarging, it keeps its radius of
  // 3.
  const float s = source_extent / target_extent;
  const float centre = (static_cast<float>(p) + 0.5f) * s - 0.5f;
  const float stretch = std::max(s, 1.0f);
  LanczosTaps taps;
  // The range may start below 0 or end past the last texel; the users of the taps clamp. Reducing
  // 100 to 50, pixel 0 has s = 2 and centre 0.5, so the taps run from -5 to 6. The + 1 drops a
  // texel lying exactly on the left limit, where the weight is 0.
  taps.first = static_cast<std::int32_t>(std::floor(centre - 3.0f * stretch)) + 1;
  const auto last = static_cast<std::int32_t>(std::floor(centre + 3.0f * stretch));
  for (std::int32_t x = taps.first; x <= last; ++x) {
    const float w = lanczos((static_cast<float>(x) - centre) / stretch);
    taps.weights.push_back(w);
    // The weights are not normalised; whoever sums them divides by this total.
    taps.total += w;
  }
  return taps;
}

// fetch_source of the high-quality program: a texel clamped to the call's source size.
class Fetcher {
 public:
  Fetcher(const ConstBgra8View& image, const ScaleParameters& scale)
      : image_(image),
        last_x_(static_cast<std::int32_t>(scale.source_width) - 1),
        last_y_(static_cast<std::int32_t>(scale.source_height) - 1) {}

  float3 operator()(std::int32_t x, std::int32_t y) const {
    return load(image_, std::clamp(x, 0, last_x_), std::clamp(y, 0, last_y_)).rgb();
  }

 private:
  // Held by reference, so the view must outlive the Fetcher.
  const ConstBgra8View& image_;
  std::int32_t last_x_;
  std::int32_t last_y_;
};

// Spreads distances 0 to kEwaRadius over table positions 0 to 255 and interpolates between
// neighbours: half the radius gives position 127.5, the mean of entries 127 and 128. The cap on
// the second index keeps position 255 inside the table.
float radial_weight(float d) {
  if (d >= kEwaRadius) return 0.0f;
  const float q = d / kEwaRadius * 255.0f;
  const float i = std::floor(q);
  const auto index = static_cast<int>(i);
  return lerp(ewa_lut(index), ewa_lut(std::min(index + 1, 255)), q - i);
}

// Five squarings: powers 2, 4, 8, 16 and 32.
float3 power32(float3 x) {
  float3 p = x * x;
  p = p * p;
  p = p * p;
  p = p * p;
  return p * p;
}

// Computes a radially weighted mean around (cx, cy) and, from the nearer texels alone, a soft
// minimum and maximum per channel. Pulling the mean towards that range reduces the ringing a
// kernel of this kind leaves beside edges.
float3 ewa(const Fetcher& fetch, float cx, float cy) {
  const float bx = std::floor(cx);
  const float by = std::floor(cy);
  const float fx = cx - bx;
  const float fy = cy - by;
  const auto ox = static_cast<std::int32_t>(bx);
  const auto oy = static_cast<std::int32_t>(by);
  float3 sum{0, 0, 0};
  float total = 0.0f;
  float3 dark{0, 0, 0};
  float3 light{0, 0, 0};
  float3 dark_weight{0, 0, 0};
  float3 light_weight{0, 0, 0};
  // fx and fy lie in [0, 1), so this 8 x 8 block holds every texel nearer than 4. A larger
  // kEwaRadius would need a larger block.
  for (std::int32_t y = -3; y <= 4; ++y) {
    for (std::int32_t x = -3; x <= 4; ++x) {
      const float dx = static_cast<float>(x) - fx;
      const float dy = static_cast<float>(y) - fy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d >= kEwaRadius) continue;
      const float w = radial_weight(d);
      const float3 c = fetch(ox + x, oy + y);
      sum += w * c;
      total += w;
      // The 32nd power makes extremes dominate: for the dark side, a channel of 0.1 weighs 1 while
      // one of 0.9 weighs 0.2 to the 32nd, almost nothing. The added 0.1 keeps the power above 0
      // in an all-white or all-black neighbourhood, where the divisions below would otherwise be 0
      // / 0.
      if (d <= kEwaFirst) {
        const float3 wd = w * power32(1.1f - c);
        const float3 wl = w * power32(c + 0.1f);
        dark += wd * (1.0f - c);
        light += wl * c;
        dark_weight += wd;
        light_weight += wl;
      }
    }
  }
  const float3 value = sum / total;
  // `dark` averages 1 - c, so it is turned back into a channel value here.
  const float3 lo = 1.0f - dark / dark_weight;
  const float3 hi = light / light_weight;
  // The two soft limits can cross, since each is only an average. Their midpoint is then used: 0.6
  // and 0.4 give 0.5.
  auto limit = [](float v, float l, float h) {
    return l > h ? (l + h) * 0.5f : std::min(std::max(v, l), h);
  };
  const float3 limited{limit(value.r, lo.r, hi.r), limit(value.g, lo.g, hi.g),
                       limit(value.b, lo.b, hi.b)};
  // Only 80% of the correction is applied, so a result can still leave [0, 1]: 1.1 limited to 1.0
  // becomes 1.02, which saturate cuts to 1.
  return saturate(lerp(value, limited, 0.8f));
}

// Positions count from texel centres, so 2.25 takes 0.75 of texel 2 and 0.25 of texel 3. floor,
// unlike truncation, keeps the fraction non-negative left of the image: -0.25 gives texel -1 and
// fraction 0.75, and the Fetcher clamps the index.
float3 bilinear(const Fetcher& fetch, float px, float py) {
  const float bx = std::floor(px);
  const float by = std::floor(py);
  const float fx = px - bx;
  const float fy = py - by;
  const auto ix = static_cast<std::int32_t>(bx);
  const auto iy = static_cast<std::int32_t>(by);
  const float3 top = lerp(fetch(ix, iy), fetch(ix + 1, iy), fx);
  const float3 bottom = lerp(fetch(ix, iy + 1), fetch(ix + 1, iy + 1), fx);
  return lerp(top, bottom, fy);
}

// One texel in its stored lane order (B, G, R, A), converted as the GPU does: c / 255.
vec4 load_bgra(const std::uint8_t* p) {
  typedef std::uint8_t bytes4 __attribute__((vector_size(4)));
  bytes4 b;
  // Copying the bytes puts no alignment demand on p.
  std::memcpy(&b, p, 4);
  return __builtin_convertvector(b, vec4) / 255.0f;
}

bool is_grey(float3 c) { return c.r == c.g && c.b == c.g; }

}  // namespace

namespace defringe {
namespace {

// 1 up to a saturation of 0.02 and 0 from 0.08 on; 0.05, halfway, gives 0.5.
float neutrality(float3 c) { return 1.0f - smoothstep(0.02f, 0.08f, saturation(c)); }

// The nine texels of row py centred on px, with their luma and neutrality: the program's window
// arrays, read through fetch_source.
struct Window {
  // Index 4 is px itself. Columns beyond the image repeat its edge texel.
  Window(const Fetcher& fetch, std::int32_t px, std::int32_t py) {
    for (std::int32_t i = 0; i < 9; ++i) {
      colour[i] = fetch(px - 4 + i, py);
      light[i] = luma(colour[i]);
      neutral[i] = neutrality(colour[i]);
    }
  }
  float3 colour[9];
  float light[9];
  float neutral[9];
};

// The largest minus the smallest of values [from, to].
float range(const float* values, std::int32_t from, std::int32_t to) {
  // Needs from <= to, as values[from] is read unconditionally.
  float lo = values[from];
  float hi = lo;
  for (std::int32_t i = from + 1; i <= to; ++i) {
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  return hi - lo;
}

// Whether any of neutralities [from, to] can anchor a stroke (is above 0).
bool any_neutral(const float* neutral, std::int32_t from, std::int32_t to) {
  return std::any_of(neutral + from, neutral + to + 1, [](float n) { return n > 0.0f; });
}

float channel_mean(float3 c) { return (c.r + c.g + c.b) / 3.0f; }

// How far green lies outside the interval between red and blue, relative to the saturation. (0.2,
// 0.5, 0.8) gives 0, while (0.4, 0.8, 0.5) gives 0.3 / 0.4 = 0.75. The small constant avoids 0 / 0
// for grey.
float order_error(float3 c) {
  const float outside = std::max(std::min(c.r, c.b) - c.g, c.g - std::max(c.r, c.b));
  return std::max(0.0f, outside) / (saturation(c) + 0.00001f);
}

// Lays the channels of two neighbours in a row, a on the left, and compares the summed steps with
// the net change from end to end. A steady rise or fall gives 0: (0, 0.2, 0.4) followed by (0.6,
// 0.8, 1) has steps and net change both 1. The better of R, G, B and B, G, R order counts, and
// swapping a and b changes the result.
float pair_reversal(float3 a, float3 b) {
  const float within =
      std::abs(a.r - a.g) + std::abs(a.g - a.b) + std::abs(b.r - b.g) + std::abs(b.g - b.b);
  const float rgb = within + std::abs(a.b - b.r);
  const float bgr = within + std::abs(a.r - b.b);
  return std::min(std::max(0.0f, rgb - std::abs(b.b - a.r)) / (rgb + 0.00001f),
                  std::max(0.0f, bgr - std::abs(b.r - a.b)) / (bgr + 0.00001f));
}

// Returns a factor near 1 when the channels run in a plausible order, and 0 once the worst order
// error or reversal reaches 0.01. Besides the centre, only neighbours of similar hue have a say.
float refinement_gate(const Fetcher& fetch, std::int32_t px, std::int32_t py, float3 centre) {
  const float3 direction = centre - channel_mean(centre);
  const float m = cpu::length(direction);
  float order = order_error(centre);
  float reversal = 0.0f;
  for (std::int32_t y = -1; y <= 1; ++y) {
    for (std::int32_t x = -1; x <= 1; ++x) {
      if (x == 0 && y == 0) continue;
      const float3 n = fetch(px + x, py + y);
      const float3 other = n - channel_mean(n);
      const float other_length = cpu::length(other);
      // Keeps neighbours at least a quarter as colourful as the centre and with a cosine above
      // 0.95 between the two chroma vectors. Comparing with the product of the lengths avoids a
      // division by zero.
      if (other_length < m * 0.25f || cpu::dot(direction, other) <= 0.95f * m * other_length) {
        continue;
      }
      // For a nearly grey neighbour order_error is a ratio of tiny differences, so its influence
      // fades out with saturation.
      order = std::max(order, order_error(n) * smoothstep(0.02f, 0.08f, saturation(n)));
      // Only the left and right neighbours continue the row of channels, and pair_reversal needs
      // the left one first.
      if (y == 0) {
        reversal = std::max(reversal, x < 0 ? pair_reversal(n, centre) : pair_reversal(centre, n));
      }
    }
  }
  return (1.0f - smoothstep(0.0025f, 0.01f, order)) * (1.0f - smoothstep(0.0025f, 0.01f, reversal));
}

// Collects a confidence that the pixel's colour is a fringe, from pairs of neutral texels on
// either side and, if that is not enough, from stroke_confidence. The colour then moves towards
// its own luma by that amount; alpha is kept. px and py must lie inside the image, since the pixel
// is loaded without clamping.
float4 defringe_pixel(const ConstBgra8View& image, const ScaleParameters& scale,
                      const Fetcher& fetch, std::int32_t px, std::int32_t py) {
  const float4 own = load(image, px, py);
  const float own_saturation = saturation(own.rgb());
  // Grey has no colour to remove, and leaving here keeps `magnitude`, a divisor below, above 0.
  if (own_saturation == 0.0f) return own;
  const Window window(fetch, px, py);
  // Where the window's luma varies by less than 0.09, no pair has an edge (hi - lo > 0.1) nor a
  // stroke (excursion above 0.1), so every pair adds 0: the loop can be skipped. The margin
  // covers the rounding of the differences the loop computes.
  const bool flat = range(window.light, 1, 7) <= 0.09f;
  // With no confidence from the pairs, a weakly coloured pixel is returned as it is (below).
  if (flat && own_saturation < 0.08f) return own;
  // The seven texels centred on px.
  const float3* colour = window.colour + 1;
  // With the shift, index 3 is px and 0 to 6 are px - 3 to px + 3, the same texels that the
  // flatness test covers as 1 to 7.
  const float* light = window.light + 1;
  const float* neutral = window.neutral + 1;
  const float3 chroma = own.rgb() - light[3];
  const float magnitude = cpu::length(chroma);
  float confidence = 0.0f;
  // Tries the three texels on the left against the three on the right. In a flat window the bound
  // of -1 skips the loop altogether.
  for (std::int32_t l = 0; l <= (flat ? -1 : 2); ++l) {
    for (std::int32_t r = 4; r <= 6; ++r) {
      const float anchors = neutral[l] * neutral[r];
      if (anchors <= 0.0f) continue;
      const float lo = std::min(light[l], light[r]);
      const float hi = std::max(light[l], light[r]);
      // 1 while the pixel's luma lies between the two anchors or at most 0.015 outside, falling to
      // 0 at 0.08 outside.
      const float in_range =
          1.0f - smoothstep(0.015f, 0.08f, std::max(lo - light[3], light[3] - hi));
      const float edge = smoothstep(0.1f, 0.35f, hi - lo) * in_range;
      // Anchors of similar luma suggest a thin stroke on one background, and anchors far apart an
      // edge. Lumas 0.2 and 0.8 give edge strength 1 (if in range) and same_background 0.
      const float same_background = 1.0f - smoothstep(0.03f, 0.12f, hi - lo);
      const float background = (light[l] + light[r]) / 2.0f;
      const float excursion = light[3] - background;
      float pair_evidence = 0.0f;
      // A stroke needs an excursion above 0.1 (the first edge of its smoothstep).
      if (same_background > 0.0f && std::abs(excursion) > 0.1f) {
        for (std::int32_t j = 1; j <= 5; ++j) {
          // Looks for a partner strictly between the anchors, other than the pixel itself.
          if (j == 3 || j <= l || j >= r) continue;
          const float3 other = colour[j] - light[j];
          const float other_length = cpu::length(other);
          // The partner must have colour and lie on the same side of the background as the pixel,
          // darker or lighter.
          if (other_length < 0.000001f || excursion * (light[j] - background) <= 0.0f) continue;
          // The negated cosine of the two chroma vectors: 1 for exactly opposite colours, as on
          // the two flanks of a stroke.
          const float opposition = -cpu::dot(chroma, other) / (magnitude * other_length);
          const float balance =
              std::min(magnitude, other_length) / std::max(magnitude, other_length);
          const float stroke = smoothstep(
              0.1f, 0.35f, std::min(std::abs(excursion), std::abs(light[j] - background)));
          pair_evidence = std::max(pair_evidence, stroke * smoothstep(0.55f, 0.92f, opposition) *
                                                      smoothstep(0.12f, 0.5f, balance));
        }
      }
      // The strongest pair decides; weaker ones neither add to it nor dilute it.
      confidence = std::max(confidence, anchors * std::max(edge, same_background * pair_evidence));
    }
  }
  // Without confidence so far, only the stroke search can change the pixel, and it needs a
  // neutral anchor on each side: otherwise the result is the pixel itself (mixed by 0).
  if (confidence == 0.0f && (own_saturation < 0.08f || !any_neutral(window.neutral, 0, 3) ||
                             !any_neutral(window.neutral, 5, 8))) {
    return own;
  }
  const float gate = refinement_gate(fetch, px, py, own.rgb());
  // The costly search runs only where it can still change the result: the gate is open, confidence
  // is below 1 and the pixel is clearly coloured.
  if (gate > 0.0f && confidence < 1.0f && own_saturation >= 0.08f) {
    confidence = std::max(confidence, stroke_confidence(image, scale, px, py));
  }
  confidence *= gate;
  // Full confidence removes 96% of the colour: a red of 0.8 at luma 0.5 becomes 0.8 - 0.96 x 0.3 =
  // 0.512.
  const float3 result = lerp(own.rgb(), float3{light[3], light[3], light[3]}, 0.96f * confidence);
  return {result.r, result.g, result.b, own.a};
}

// Converts source row texels.row into `texels`: columns [first, first + count).
void convert(TexelRow& texels, const ConstBgra8View& source, const ScaleParameters& scale,
             std::int32_t first, std::int32_t count, TexelValues values) {
  // One buffer holds the planes one after another, each of `count` values plus padding.
  texels.stride = static_cast<std::size_t>(count) + TexelRow::kPadding;
  texels.values.resize(texels.stride * TexelRow::kPlanes);
  auto plane = [&](TexelRow::Plane p) {
    return texels.values.data() + static_cast<std::size_t>(p) * texels.stride;
  };
  float* red = plane(TexelRow::R);
  float* green = plane(TexelRow::G);
  float* blue = plane(TexelRow::B);
  // fetch_source's clamping: the columns before `begin` read column 0, those from `end` on the
  // last one, those between their own.
  const std::int32_t last_x = static_cast<std::int32_t>(scale.source_width) - 1;
  const std::int32_t last_y = static_cast<std::int32_t>(scale.source_height) - 1;
  // For a source 10 wide, first = -4 and count = 18 give begin = 4 and end = 14: entries 0 to 3
  // read column 0, 4 to 13 read columns 0 to 9, and 14 to 17 read column 9.
  const std::int32_t begin = std::clamp(-first, 0, count);
  const std::int32_t end = std::clamp(last_x + 1 - first, begin, count);
  const std::uint8_t* bytes = source.row(std::clamp(texels.row, 0, last_y));
  auto fetch = [&](std::int32_t i, std::int32_t column) {
    const std::uint8_t* p = bytes + std::ptrdiff_t{column} * 4;
    red[i] = static_cast<float>(p[2]) / 255.0f;  // the UNORM8 read, as kUnorm8
    green[i] = static_cast<float>(p[1]) / 255.0f;
    blue[i] = static_cast<float>(p[0]) / 255.0f;
  };
  for (std::int32_t i = 0; i < begin; ++i) fetch(i, 0);
  for (std::int32_t i = begin; i < end; ++i) fetch(i, first + i);
  for (std::int32_t i = end; i < count; ++i) fetch(i, last_x);
  // A kernel's last vector of texel values reads the padding too.
  std::fill_n(red + count, TexelRow::kPadding, 0.0f);
  std::fill_n(green + count, TexelRow::kPadding, 0.0f);
  std::fill_n(blue + count, TexelRow::kPadding, 0.0f);
  values(texels, static_cast<std::size_t>(count));
  // Clears the padding of every plane once `values` has run, so that whatever it left there does
  // not remain.
  for (std::size_t p = 0; p < TexelRow::kPlanes; ++p) {
    std::fill_n(plane(static_cast<TexelRow::Plane>(p)) + count, TexelRow::kPadding, 0.0f);
  }
}

}  // namespace

// Makes rows y - 1, y and y + 1 available as converted planes, reusing what the cache already
// holds for this draw; stepping down one row usually converts just one new row. A lookup compares
// only the draw id and the row number, so source, scale, left, right and `values` must stay the
// same for all rows of a draw.
Row::Row(RowCache& cache, std::uint64_t draw, const ConstBgra8View& source,
         const ScaleParameters& scale, std::int32_t y, std::int32_t left, std::int32_t right,
         TexelValues values)
    : source_(source),
      scale_(scale),
      y_(y),
      first_(left - 4),
      stride_(static_cast<std::size_t>(right - left + 8) + TexelRow::kPadding) {
  const std::int32_t last_y = static_cast<std::int32_t>(scale.source_height) - 1;
  // Clamping can repeat a row: for y = 0 the list is 0, 0, 1, and the second 0 finds the slot just
  // filled for the first.
  const std::int32_t needed[3] = {std::clamp(y - 1, 0, last_y), std::clamp(y, 0, last_y),
                                  std::clamp(y + 1, 0, last_y)};
  for (std::size_t k = 0; k < 3; ++k) {
    TexelRow* found = nullptr;
    TexelRow* victim = nullptr;
    for (TexelRow& slot : cache.rows) {
      const bool same_draw = slot.draw == draw;
      if (same_draw && slot.row == needed[k]) found = &slot;
      // A slot holding none of this row's three rows is free.
      const bool in_use = same_draw && std::find(std::begin(needed), std::end(needed), slot.row) !=
                                           std::end(needed);
      if (!in_use && victim == nullptr) victim = &slot;
    }
    if (found == nullptr) {
      // When a row is not found, at most two slots hold the other needed rows, so a cache of three
      // or more slots has one to give up.
      found = victim;
      found->draw = draw;
      found->row = needed[k];
      convert(*found, source, scale, first_, right - left + 8, values);
    }
    // Points into the cache slot, so this Row is usable only until the slot is converted again.
    rows_[k] = found->values.data();
  }
}

// Tests whether px lies in a thin dark or light stroke between two neutral anchors. Each of the 16
// anchor pairs scores the product of anchor quality, how well the channels run to one extreme and
// back, and whether the stroke reaches that extreme in neutral pixels above or below. The best
// pair's score is returned, 0 if none qualifies.
float stroke_confidence(const ConstBgra8View& source, const ScaleParameters& scale, std::int32_t px,
                        std::int32_t py) {
  const Fetcher fetch(source, scale);
  const Window window(fetch, px, py);
  const float3* colour = window.colour;
  const float* light = window.light;
  const float* neutral = window.neutral;
  float confidence = 0.0f;
  for (std::int32_t l = 0; l <= 3; ++l) {
    for (std::int32_t r = 5; r <= 8; ++r) {
      // Both anchors must be neutral and nearly equal in luma; a difference of 0.12 rules the pair
      // out.
      const float anchors = neutral[l] * neutral[r] *
                            (1.0f - smoothstep(0.03f, 0.12f, std::abs(light[l] - light[r])));
      if (anchors <= 0.0f) continue;
      const float background = (light[l] + light[r]) / 2.0f;
      const bool dark = light[4] < background;
      // Multiplying by the direction lets the comparisons below treat light strokes as dark ones.
      const float direction = dark ? 1.0f : -1.0f;
      float extreme = dark ? 1.0f : 0.0f;
      std::int32_t core = l + 1;
      for (std::int32_t j = l; j <= r; ++j) {
        extreme = dark ? std::min(extreme, cpu::min3(colour[j]))
                       : std::max(extreme, cpu::max3(colour[j]));
        // The column of most extreme luma strictly between the anchors; on a tie the leftmost
        // stays. The vertical search starts from it.
        if (j > l && j < r && direction * light[j] < direction * light[core]) core = j;
      }
      float error = 1.0f;
      // Reads the texels as one run of channels, first in R, G, B and then in B, G, R order. Going
      // straight to the extreme and back costs exactly the two distances: 0.9 to 0.1 to 0.9 has
      // variation 1.6, minus 0.8 twice, leaving error 0. Further ups and downs add to the error,
      // and the better order counts.
      for (int order = 0; order < 2; ++order) {
        const float first = order == 0 ? colour[l].r : colour[l].b;
        const float last = order == 0 ? colour[r].b : colour[r].r;
        float previous = first;
        float variation = 0.0f;
        for (std::int32_t j = l; j <= r; ++j) {
          const float3 c = colour[j];
          const float3 v = order == 0 ? c : float3{c.b, c.g, c.r};
          variation += std::abs(v.r - previous) + std::abs(v.g - v.r) + std::abs(v.b - v.g);
          previous = v.b;
        }
        error = std::min(error, std::max(0.0f, variation - std::abs(first - extreme) -
                                                   std::abs(last - extreme)) /
                                    (variation + 0.00001f));
      }
      // Needs both a nearly monotonic run and an extreme more than 0.1 away from the background.
      const float model = (1.0f - smoothstep(0.0025f, 0.01f, error)) *
                          smoothstep(0.1f, 0.35f, direction * (background - extreme));
      if (model <= 0.0f) continue;
      float support = 0.0f;
      // Follows the stroke up to 16 rows upwards, then downwards, looking for a neutral pixel with
      // a luma close to the extreme.
      for (std::int32_t side = -1; side <= 1; side += 2) {
        for (std::int32_t distance = 1; distance <= 16; ++distance) {
          bool connected = false;
          for (std::int32_t dx = -1; dx <= 1; ++dx) {
            // Window index 4 is px, so window column `core` is source column px + core - 4. One
            // column on either side is included, which lets the search accept a slight slant.
            const float3 n = fetch(px + core - 4 + dx, py + side * distance);
            const float v = luma(n);
            if (direction * (background - v) > 0.1f) connected = true;
            const float evidence = (1.0f - smoothstep(0.02f, 0.08f, saturation(n))) *
                                   (1.0f - smoothstep(0.015f, 0.08f, std::abs(v - extreme)));
            support = std::max(support, evidence);
          }
          // Stops in this direction once none of the three pixels stands out from the background
          // by more than 0.1, or when the support cannot grow further.
          if (!connected || support >= 1.0f) break;
        }
      }
      confidence = std::max(confidence, anchors * model * support);
    }
  }
  return confidence;
}

// Draws columns [left, right) of row y one pixel at a time. `out` points at the pixel for `left`,
// not at the start of the target row.
void draw_reference(const ConstBgra8View& source, const ScaleParameters& scale, std::int32_t y,
                    std::int32_t left, std::int32_t right, std::uint8_t* out) {
  const Fetcher fetch(source, scale);
  const std::uint8_t* in = source.row(y);
  for (std::int32_t x = left; x < right; ++x) {
    const std::uint8_t* own = in + std::ptrdiff_t{x} * 4;
    std::uint8_t* target = out + std::ptrdiff_t{x - left} * 4;
    if (own[0] == own[1] && own[1] == own[2]) {
      // A grey pixel comes back unchanged, byte for byte.
      std::copy_n(own, 4, target);
      continue;
    }
    const float4 c = defringe_pixel(source, scale, fetch, x, y);
    target[0] = cpu::to_unorm8(c.b);
    target[1] = cpu::to_unorm8(c.g);
    target[2] = cpu::to_unorm8(c.r);
    target[3] = cpu::to_unorm8(c.a);
  }
}

}  // namespace defringe

namespace lanczos {

// Packs the columns two by two. For each tap there are eight weights, four copies for the first
// column and four for the second, so one weight covers the four channels of a texel.
ColumnPairs make_column_pairs(std::span<const Taps> columns) {
  ColumnPairs pairs;
  if (columns.empty()) return pairs;
  // Every column is padded to the longest tap list with zero weights, so all pairs have the same
  // shape.
  for (const Taps& taps : columns) pairs.taps = std::max(pairs.taps, taps.weights.size());
  const std::size_t count = (columns.size() + 1) / 2;
  pairs.first_texel = columns.front().first;
  pairs.last_texel = pairs.first_texel;
  for (std::size_t p = 0; p < count; ++p) {
    // With an odd number of columns the last one is paired with itself: three columns make the
    // pairs (0, 1) and (2, 2). A consumer must allow for the extra result.
    const Taps* pair[2] = {&columns[2 * p], &columns[std::min(2 * p + 1, columns.size() - 1)]};
    for (const Taps* taps : pair) {
      pairs.first.push_back(taps->first);
      pairs.first_texel = std::min(pairs.first_texel, taps->first);
      // Counts the padded taps too, so the range covers texels that are read with weight 0.
      pairs.last_texel =
          std::max(pairs.last_texel, taps->first + static_cast<std::int32_t>(pairs.taps) - 1);
    }
    for (std::size_t k = 0; k < pairs.taps; ++k) {
      for (const Taps* taps : pair) {
        pairs.weights.insert(pairs.weights.end(), 4,
                             k < taps->weights.size() ? taps->weights[k] : 0.0f);
      }
    }
    for (const Taps* taps : pair) pairs.totals.insert(pairs.totals.end(), 4, taps->total);
  }
  return pairs;
}

void draw_horizontal(const HorizontalRow& row) {
  // fetch_source along one row: the row's texels converted once, clamped at its ends.
  const std::int32_t last = row.width - 1;
  static platform::PerThread<std::vector<vec4>> row_texels;
  std::vector<vec4>& texels = row_texels.get();
  texels.resize(static_cast<std::size_t>(row.width));
  for (std::size_t x = 0; x < texels.size(); ++x) texels[x] = load_bgra(row.source + x * 4);
  for (std::size_t c = 0; c < row.columns.size(); ++c) {
    const Taps& taps = row.columns[c];
    vec4 sum{0, 0, 0, 0};
    for (std::size_t k = 0; k < taps.weights.size(); ++k) {
      // Taps past either end repeat the edge texel, keeping their full weight so that the total
      // still fits.
      sum +=
          texels[std::clamp(taps.first + static_cast<std::int32_t>(k), 0, last)] * taps.weights[k];
    }
    // Not clamped: Lanczos has negative weights, so values may leave [0, 1]. The float
    // intermediate keeps them, and the vertical pass clamps only its final result.
    const vec4 value = sum / taps.total;
    float* p = row.out + c * 4;
    // The lanes are in B, G, R, A order while the float image is R, G, B, A, hence the swap.
    p[0] = value[2];
    p[1] = value[1];
    p[2] = value[0];
    p[3] = 1.0f;
  }
}

void draw_vertical(const VerticalRow& row) {
  // Each pixel's sum runs over the taps in order, as in the program; taking the taps as the
  // outer loop makes every step one vectorised pass over the row.
  const auto n = static_cast<std::size_t>(row.right - row.left) * 4;
  // Reuses the buffer's memory from row to row; the assign below must reset it to 0, as the sums
  // start from there.
  static platform::PerThread<std::vector<float>> sums;
  std::vector<float>& sum = sums.get();
  sum.assign(n, 0.0f);
  for (std::size_t k = 0; k < row.taps->weights.size(); ++k) {
    const float* p = row.tap_row(k);
    const float w = row.taps->weights[k];
    for (std::size_t i = 0; i < n; ++i) sum[i] += w * p[i];
  }
  for (std::size_t i = 0; i < n; i += 4) {
    const float3 value = saturate(float3{sum[i], sum[i + 1], sum[i + 2]} / row.taps->total);
    std::uint8_t* p = row.out + i;
    p[0] = cpu::to_unorm8(value.b);
    p[1] = cpu::to_unorm8(value.g);
    p[2] = cpu::to_unorm8(value.r);
    // The input's alpha is summed along with the colours but not used; the output is opaque.
    p[3] = cpu::to_unorm8(1.0f);
  }
}

}  // namespace lanczos

// Computes the work shared by all rows of a region, or by all pixels of a row in the vertical
// pass. The bilinear and Lanczos lists are relative to the scissor: entry 0 belongs to
// scissor.left, or to scissor.top for the vertical pass. Defringe and upscale passes get empty
// taps.
PassTaps make_pass_taps(Program program, const ScaleParameters& scale, const Region& scissor,
                        std::int32_t input_width) {
  PassTaps taps;
  if (program == Program::Sampling) {
    if (exact_area::applies(scale)) {
      taps.area_columns =
          exact_area::make_column_table(scale, scissor.left, scissor.right, input_width);
    } else {
      for (std::int32_t x = scissor.left; x < scissor.right; ++x) {
        // Pixel centres as a fraction of the target width: pixel 0 of 4 lies at 0.125.
        taps.bilinear_columns.push_back(
            make_tap((static_cast<float>(x) + 0.5f) / scale.target_width, input_width));
      }
    }
  } else if (program == Program::Horizontal) {
    for (std::int32_t x = scissor.left; x < scissor.right; ++x) {
      taps.lanczos.push_back(lanczos_taps(x, scale.source_width, scale.target_width));
    }
    taps.lanczos_pairs = lanczos::make_column_pairs(taps.lanczos);
  } else if (program == Program::Vertical) {
    for (std::int32_t y = scissor.top; y < scissor.bottom; ++y) {
      taps.lanczos.push_back(lanczos_taps(y, scale.source_height, scale.target_height));
    }
  }
  return taps;
}

// Exact-area and defringe passes take a draw id, which their row functions hand on; the other
// programs do not use one and get 0.
CpuPass::CpuPass(Program program, PassInput input, PassOutput output, ScaleParameters scale,
                 Region scissor, const PassTaps& taps)
    : program_(program),
      input_(input),
      output_(output),
      scale_(scale),
      scissor_(scissor),
      taps_(taps),
      draw_(taps.area_columns || program == Program::Defringe ? exact_area::next_draw_id() : 0) {}

// Takes absolute target rows, with y_end excluded.
void CpuPass::run_rows(std::int32_t y_begin, std::int32_t y_end) const {
  for (std::int32_t y = y_begin; y < y_end; ++y) {
    switch (program_) {
      case Program::Sampling: taps_.area_columns ? run_exact_area(y) : run_bilinear(y); break;
      case Program::Defringe: run_defringe(y); break;
      case Program::Horizontal: run_horizontal(y); break;
      case Program::Vertical: run_vertical(y); break;
      case Program::Upscale: run_upscale(y); break;
    }
  }
}

// The column taps come ready-made; only the row's own tap is computed here, once for all its
// pixels.
void CpuPass::run_bilinear(std::int32_t y) const {
  const ConstBgra8View& source = input_.bgra8;
  const Tap row =
      make_tap((static_cast<float>(y) + 0.5f) / scale_.target_height, source.size.height);
  for (std::int32_t x = scissor_.left; x < scissor_.right; ++x) {
    store(output_.bgra8, x, y, sample(source, taps_.bilinear_columns[x - scissor_.left], row));
  }
}

void CpuPass::run_exact_area(std::int32_t y) const {
  const ConstBgra8View& source = input_.bgra8;
  exact_area::draw_row(exact_area::fastest_kernel(), *taps_.area_columns, draw_, source,
                       exact_area::make_row_taps(scale_, y, source.size.height),
                       output_.bgra8.row(y) + std::ptrdiff_t{scissor_.left} * 4);
}

// The cache outlives the pass, so draw_ is what keeps rows converted for an earlier pass from
// being taken for this one's. The conversion and the drawing functions are taken from the same
// kernel.
void CpuPass::run_defringe(std::int32_t y) const {
  static platform::PerThread<defringe::RowCache> caches;
  defringe::RowCache& cache = caches.get();
  const exact_area::Kernel& kernel = exact_area::fastest_kernel();
  const defringe::Row row(cache, draw_, input_.bgra8, scale_, y, scissor_.left, scissor_.right,
                          kernel.defringe_texels);
  kernel.defringe(row, scissor_.left, scissor_.right,
                  output_.bgra8.row(y) + std::ptrdiff_t{scissor_.left} * 4);
}

// This pass keeps the height, so output row y reads source row y.
void CpuPass::run_horizontal(std::int32_t y) const {
  const ConstBgra8View& source = input_.bgra8;
  const std::span<const LanczosTaps> columns(taps_.lanczos);
  exact_area::fastest_kernel().lanczos_horizontal(
      {source.row(std::clamp(y, 0, source.size.height - 1)),
       static_cast<std::int32_t>(scale_.source_width), columns, &taps_.lanczos_pairs,
       output_.rgba32f->row(y) + std::ptrdiff_t{scissor_.left} * 4});
}

// The taps are stored from scissor.top on, hence the subtraction. The last source row is passed
// along as the limit for taps beyond the image.
void CpuPass::run_vertical(std::int32_t y) const {
  exact_area::fastest_kernel().lanczos_vertical(
      {input_.rgba32f, &taps_.lanczos[y - scissor_.top],
       static_cast<std::int32_t>(scale_.source_height) - 1, scissor_.left, scissor_.right,
       output_.bgra8.row(y) + std::ptrdiff_t{scissor_.left} * 4});
}

// Combines two results: the luma of the sharper ewa and the colour of the smoother bilinear, both
// taken at the same source position.
void CpuPass::run_upscale(std::int32_t y) const {
  const Fetcher fetch(input_.bgra8, scale_);
  const float cy =
      (static_cast<float>(y) + 0.5f) * scale_.source_height / scale_.target_height - 0.5f;
  for (std::int32_t x = scissor_.left; x < scissor_.right; ++x) {
    // Maps the pixel's centre to texel-centre coordinates. Doubling the width puts pixel 0 at 0.5
    // / 2 - 0.5 = -0.25, left of the first texel, where the Fetcher clamps.
    const float cx =
        (static_cast<float>(x) + 0.5f) * scale_.source_width / scale_.target_width - 0.5f;
    float3 detail = ewa(fetch, cx, cy);
    const float3 base = bilinear(fetch, cx, cy);
    // Adds the luma of `detail` to the offsets of `base` from its own luma. When both are grey the
    // offsets are 0 and the sum would be `detail` again, apart from rounding, so it is skipped.
    if (!is_grey(detail) || !is_grey(base)) detail = saturate(luma(detail) + base - luma(base));
    store(output_.bgra8, x, y, {detail.r, detail.g, detail.b, 1.0f});
  }
}

}  // namespace vorn::gpu_sampling
