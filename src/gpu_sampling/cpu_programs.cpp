#include "gpu_sampling/cpu_programs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "gpu_sampling/cpu_math.h"
#include "gpu_sampling/ewa_table.h"
#include "gpu_sampling/simd4.h"

namespace vorn::gpu_sampling {
namespace {

using cpu::float3;
using cpu::float4;
using cpu::kUnorm8;
using cpu::lerp;
using cpu::luma;
using cpu::saturate;
using cpu::saturation;
using cpu::smoothstep;
using cpu::vec4;
using Tap = CpuPass::Tap;
using AreaTaps = CpuPass::AreaTaps;
using LanczosTaps = CpuPass::LanczosTaps;

constexpr float kPi = 3.141592653589793f;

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

// The linear clamping sampler: texel centres at .5, neighbours clamped to the edge.
Tap make_tap(float coordinate, std::int32_t extent) {
  const float x = coordinate * static_cast<float>(extent) - 0.5f;
  const float base = std::floor(x);
  const auto i = static_cast<std::int32_t>(base);
  return {std::clamp(i, 0, extent - 1), std::clamp(i + 1, 0, extent - 1), x - base};
}

float4 sample(const ConstBgra8View& image, const Tap& x, const Tap& y) {
  const float4 top = lerp(load(image, x.i0, y.i0), load(image, x.i1, y.i0), x.f);
  const float4 bottom = lerp(load(image, x.i0, y.i1), load(image, x.i1, y.i1), x.f);
  return lerp(top, bottom, y.f);
}

AreaTaps area_axis(float first, float last, float extent, std::int32_t texels) {
  const float base = std::floor(first);
  const float span = last - first;
  const float c0 = std::max(0.0f, std::min(last, base + 1.0f) - std::max(first, base)) / span;
  const float c1 =
      std::max(0.0f, std::min(last, base + 2.0f) - std::max(first, base + 1.0f)) / span;
  const float c2 =
      std::max(0.0f, std::min(last, base + 3.0f) - std::max(first, base + 2.0f)) / span;
  const float blend = c0 + c1 > 0.0f ? c1 / (c0 + c1) : 0.0f;
  return {make_tap((base + 0.5f + blend) / extent, texels),
          make_tap((base + 2.5f) / extent, texels), c0 + c1, c2};
}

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
  const float s = source_extent / target_extent;
  const float centre = (static_cast<float>(p) + 0.5f) * s - 0.5f;
  const float stretch = std::max(s, 1.0f);
  LanczosTaps taps;
  taps.first = static_cast<std::int32_t>(std::floor(centre - 3.0f * stretch)) + 1;
  const auto last = static_cast<std::int32_t>(std::floor(centre + 3.0f * stretch));
  for (std::int32_t x = taps.first; x <= last; ++x) {
    const float w = lanczos((static_cast<float>(x) - centre) / stretch);
    taps.weights.push_back(w);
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
  const ConstBgra8View& image_;
  std::int32_t last_x_;
  std::int32_t last_y_;
};

float neutrality(float3 c) { return 1.0f - smoothstep(0.02f, 0.08f, saturation(c)); }

// fetch_source, luma and neutrality of one row, computed once per texel instead of once per
// window that reads it; the same values the programs compute per window.
class DefringeRow {
 public:
  DefringeRow(const Fetcher& fetch, std::int32_t y, std::int32_t left, std::int32_t right)
      : first_(left - 4) {
    const auto count = static_cast<std::size_t>(right - left + 8);
    colour_.resize(count);
    light_.resize(count);
    neutral_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      colour_[i] = fetch(first_ + static_cast<std::int32_t>(i), y);
      light_[i] = luma(colour_[i]);
      neutral_[i] = neutrality(colour_[i]);
    }
  }
  // The N texels centred on x (N odd), as the programs' window arrays: views into the row.
  struct Window {
    const float3* colour;
    const float* light;
    const float* neutral;
  };
  template <std::int32_t N>
  Window window(std::int32_t x) const {
    const std::size_t at = index(x - N / 2);
    return {colour_.data() + at, light_.data() + at, neutral_.data() + at};
  }
  float neutral(std::int32_t x) const { return neutral_[index(x)]; }
  // The largest minus the smallest luma of [from, to].
  float luma_range(std::int32_t from, std::int32_t to) const {
    float lo = light_[index(from)];
    float hi = lo;
    for (std::int32_t x = from + 1; x <= to; ++x) {
      lo = std::min(lo, light_[index(x)]);
      hi = std::max(hi, light_[index(x)]);
    }
    return hi - lo;
  }
  // Whether any of [from, to] can anchor a stroke (neutrality above 0).
  bool any_neutral(std::int32_t from, std::int32_t to) const {
    for (std::int32_t x = from; x <= to; ++x) {
      if (neutral(x) > 0.0f) return true;
    }
    return false;
  }

 private:
  std::size_t index(std::int32_t x) const { return static_cast<std::size_t>(x - first_); }
  std::int32_t first_;
  std::vector<float3> colour_;
  std::vector<float> light_;
  std::vector<float> neutral_;
};
float channel_mean(float3 c) { return (c.r + c.g + c.b) / 3.0f; }

float order_error(float3 c) {
  const float outside = std::max(std::min(c.r, c.b) - c.g, c.g - std::max(c.r, c.b));
  return std::max(0.0f, outside) / (saturation(c) + 0.00001f);
}

float pair_reversal(float3 a, float3 b) {
  const float within =
      std::abs(a.r - a.g) + std::abs(a.g - a.b) + std::abs(b.r - b.g) + std::abs(b.g - b.b);
  const float rgb = within + std::abs(a.b - b.r);
  const float bgr = within + std::abs(a.r - b.b);
  return std::min(std::max(0.0f, rgb - std::abs(b.b - a.r)) / (rgb + 0.00001f),
                  std::max(0.0f, bgr - std::abs(b.r - a.b)) / (bgr + 0.00001f));
}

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
      if (other_length < m * 0.25f || cpu::dot(direction, other) <= 0.95f * m * other_length) {
        continue;
      }
      order = std::max(order, order_error(n) * smoothstep(0.02f, 0.08f, saturation(n)));
      if (y == 0) {
        reversal = std::max(reversal, x < 0 ? pair_reversal(n, centre) : pair_reversal(centre, n));
      }
    }
  }
  return (1.0f - smoothstep(0.0025f, 0.01f, order)) * (1.0f - smoothstep(0.0025f, 0.01f, reversal));
}

float stroke_confidence(const Fetcher& fetch, const DefringeRow& row, std::int32_t px,
                        std::int32_t py) {
  const auto [colour, light, neutral] = row.window<9>(px);
  float confidence = 0.0f;
  for (std::int32_t l = 0; l <= 3; ++l) {
    for (std::int32_t r = 5; r <= 8; ++r) {
      const float anchors = neutral[l] * neutral[r] *
                            (1.0f - smoothstep(0.03f, 0.12f, std::abs(light[l] - light[r])));
      if (anchors <= 0.0f) continue;
      const float background = (light[l] + light[r]) / 2.0f;
      const bool dark = light[4] < background;
      const float direction = dark ? 1.0f : -1.0f;
      float extreme = dark ? 1.0f : 0.0f;
      std::int32_t core = l + 1;
      for (std::int32_t j = l; j <= r; ++j) {
        extreme = dark ? std::min(extreme, cpu::min3(colour[j]))
                       : std::max(extreme, cpu::max3(colour[j]));
        if (j > l && j < r && direction * light[j] < direction * light[core]) core = j;
      }
      float error = 1.0f;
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
      const float model = (1.0f - smoothstep(0.0025f, 0.01f, error)) *
                          smoothstep(0.1f, 0.35f, direction * (background - extreme));
      if (model <= 0.0f) continue;
      float support = 0.0f;
      for (std::int32_t side = -1; side <= 1; side += 2) {
        for (std::int32_t distance = 1; distance <= 16; ++distance) {
          bool connected = false;
          for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const float3 n = fetch(px + core - 4 + dx, py + side * distance);
            const float v = luma(n);
            if (direction * (background - v) > 0.1f) connected = true;
            const float evidence = (1.0f - smoothstep(0.02f, 0.08f, saturation(n))) *
                                   (1.0f - smoothstep(0.015f, 0.08f, std::abs(v - extreme)));
            support = std::max(support, evidence);
          }
          if (!connected || support >= 1.0f) break;
        }
      }
      confidence = std::max(confidence, anchors * model * support);
    }
  }
  return confidence;
}

float4 defringe_pixel(const ConstBgra8View& image, const Fetcher& fetch, const DefringeRow& row,
                      std::int32_t px, std::int32_t py) {
  const float4 own = load(image, px, py);
  const float own_saturation = saturation(own.rgb());
  if (own_saturation == 0.0f) return own;
  // Where the window's luma varies by less than 0.09, no pair has an edge (hi - lo > 0.1) nor a
  // stroke (excursion above 0.1), so every pair adds 0: the loop can be skipped. The margin
  // covers the rounding of the differences the loop computes.
  const bool flat = row.luma_range(px - 3, px + 3) <= 0.09f;
  // With no confidence from the pairs, a weakly coloured pixel is returned as it is (below).
  if (flat && own_saturation < 0.08f) return own;
  const auto [colour, light, neutral] = row.window<7>(px);
  const float3 chroma = own.rgb() - light[3];
  const float magnitude = cpu::length(chroma);
  float confidence = 0.0f;
  for (std::int32_t l = 0; l <= (flat ? -1 : 2); ++l) {
    for (std::int32_t r = 4; r <= 6; ++r) {
      const float anchors = neutral[l] * neutral[r];
      if (anchors <= 0.0f) continue;
      const float lo = std::min(light[l], light[r]);
      const float hi = std::max(light[l], light[r]);
      const float in_range =
          1.0f - smoothstep(0.015f, 0.08f, std::max(lo - light[3], light[3] - hi));
      const float edge = smoothstep(0.1f, 0.35f, hi - lo) * in_range;
      const float same_background = 1.0f - smoothstep(0.03f, 0.12f, hi - lo);
      const float background = (light[l] + light[r]) / 2.0f;
      const float excursion = light[3] - background;
      float pair_evidence = 0.0f;
      // A stroke needs an excursion above 0.1 (the first edge of its smoothstep).
      if (same_background > 0.0f && std::abs(excursion) > 0.1f) {
        for (std::int32_t j = 1; j <= 5; ++j) {
          if (j == 3 || j <= l || j >= r) continue;
          const float3 other = colour[j] - light[j];
          const float other_length = cpu::length(other);
          if (other_length < 0.000001f || excursion * (light[j] - background) <= 0.0f) continue;
          const float opposition = -cpu::dot(chroma, other) / (magnitude * other_length);
          const float balance =
              std::min(magnitude, other_length) / std::max(magnitude, other_length);
          const float stroke = smoothstep(
              0.1f, 0.35f, std::min(std::abs(excursion), std::abs(light[j] - background)));
          pair_evidence = std::max(pair_evidence, stroke * smoothstep(0.55f, 0.92f, opposition) *
                                                      smoothstep(0.12f, 0.5f, balance));
        }
      }
      confidence = std::max(confidence, anchors * std::max(edge, same_background * pair_evidence));
    }
  }
  // Without confidence so far, only the stroke search can change the pixel, and it needs a
  // neutral anchor on each side: otherwise the result is the pixel itself (mixed by 0).
  if (confidence == 0.0f && (own_saturation < 0.08f || !row.any_neutral(px - 4, px - 1) ||
                             !row.any_neutral(px + 1, px + 4))) {
    return own;
  }
  const float gate = refinement_gate(fetch, px, py, own.rgb());
  if (gate > 0.0f && confidence < 1.0f && own_saturation >= 0.08f) {
    confidence = std::max(confidence, stroke_confidence(fetch, row, px, py));
  }
  confidence *= gate;
  const float3 result = lerp(own.rgb(), float3{light[3], light[3], light[3]}, 0.96f * confidence);
  return {result.r, result.g, result.b, own.a};
}

float radial_weight(float d) {
  if (d >= kEwaRadius) return 0.0f;
  const float q = d / kEwaRadius * 255.0f;
  const float i = std::floor(q);
  const auto index = static_cast<int>(i);
  return lerp(ewa_lut(index), ewa_lut(std::min(index + 1, 255)), q - i);
}

float3 power32(float3 x) {
  float3 p = x * x;
  p = p * p;
  p = p * p;
  p = p * p;
  return p * p;
}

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
  const float3 lo = 1.0f - dark / dark_weight;
  const float3 hi = light / light_weight;
  auto limit = [](float v, float l, float h) {
    return l > h ? (l + h) * 0.5f : std::min(std::max(v, l), h);
  };
  const float3 limited{limit(value.r, lo.r, hi.r), limit(value.g, lo.g, hi.g),
                       limit(value.b, lo.b, hi.b)};
  return saturate(lerp(value, limited, 0.8f));
}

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
  std::memcpy(&b, p, 4);
  return __builtin_convertvector(b, vec4) / 255.0f;
}

// Converts texels [first, last] of one row, lanes in stored order: the same c / 255 as
// load_bgra.
void convert_texels(const std::uint8_t* bytes, std::int32_t first, std::int32_t last,
                    std::vector<float>& texels) {
  const auto end = static_cast<std::size_t>(last + 1) * 4;
  texels.resize(std::max(texels.size(), end));
  auto i = static_cast<std::size_t>(first) * 4;
  for (; i + 16 <= end; i += 16) simd4::unorm8_to_float(bytes + i, texels.data() + i);
  for (; i < end; ++i) texels[i] = static_cast<float>(bytes[i]) / 255.0f;
}

vec4 texel(const std::vector<float>& texels, std::int32_t x) {
  vec4 v;
  std::memcpy(&v, texels.data() + std::size_t(x) * 4, sizeof v);
  return v;
}

vec4 sample_row(const std::vector<float>& texels, const Tap& x) {
  return lerp(texel(texels, x.i0), texel(texels, x.i1), x.f);
}

// The planes of the exact-area program are gathered four columns at a time.
std::size_t padded(std::size_t columns) { return (columns + 3) / 4 * 4; }

// Four texels (lanes B, G, R, A) as one vector per lane: a 4x4 transpose, moving bits only.
struct Lanes {
  vec4 b, g, r, a;
};

Lanes transpose(vec4 t0, vec4 t1, vec4 t2, vec4 t3) {
  typedef std::int32_t mask4 __attribute__((vector_size(16)));
  const vec4 low01 = __builtin_shuffle(t0, t1, mask4{0, 4, 1, 5});
  const vec4 low23 = __builtin_shuffle(t2, t3, mask4{0, 4, 1, 5});
  const vec4 high01 = __builtin_shuffle(t0, t1, mask4{2, 6, 3, 7});
  const vec4 high23 = __builtin_shuffle(t2, t3, mask4{2, 6, 3, 7});
  return {__builtin_shuffle(low01, low23, mask4{0, 1, 4, 5}),
          __builtin_shuffle(low01, low23, mask4{2, 3, 6, 7}),
          __builtin_shuffle(high01, high23, mask4{0, 1, 4, 5}),
          __builtin_shuffle(high01, high23, mask4{2, 3, 6, 7})};
}

void store_lanes(const Lanes& lanes, std::size_t at, float* r, float* g, float* b,
                 float* a = nullptr) {
  std::memcpy(r + at, &lanes.r, sizeof lanes.r);
  std::memcpy(g + at, &lanes.g, sizeof lanes.g);
  std::memcpy(b + at, &lanes.b, sizeof lanes.b);
  if (a != nullptr) std::memcpy(a + at, &lanes.a, sizeof lanes.a);
}

// The horizontal halves of the exact-area sum and of the two fringe taps for one source row:
// a bilinear fetch is a horizontal lerp on each of two rows followed by a vertical lerp, so
// the horizontal lerps of a row serve every target row that reads it. Kept as planes, one per
// channel, so that the vertical lerps and the fringe suppression run four columns at a time.
struct FilteredRow {
  enum Plane { AreaR, AreaG, AreaB, AreaA, LeftR, LeftG, LeftB, RightR, RightG, RightB, kPlanes };
  std::uint64_t pass = 0;
  std::int32_t row = -1;
  std::size_t stride = 0;  // floats per plane: the scissor's columns, padded to four
  std::vector<float> planes;
  float* plane(Plane p) { return planes.data() + p * stride; }
  const float* plane(Plane p) const { return planes.data() + p * stride; }
};

struct AreaRowCache {
  std::array<FilteredRow, 8> slots;
  std::vector<float> texels;  // one source row as floats, lanes B, G, R, A
};

// The columns of one exact-area pass, and the source texels [first, last] their taps read.
struct AreaSource {
  std::uint64_t pass;
  const std::vector<CpuPass::SamplingColumn>& columns;
  const ConstBgra8View& image;
  std::int32_t first_texel, last_texel;
};

void fill_filtered_row(FilteredRow& out, const std::vector<float>& texels,
                       const std::vector<CpuPass::SamplingColumn>& columns) {
  const std::size_t n = columns.size();
  out.stride = padded(n);
  out.planes.resize(out.stride * FilteredRow::kPlanes);
  vec4 area[4], left[4], right[4];
  for (std::size_t i = 0; i < n; i += 4) {
    for (std::size_t k = 0; k < 4; ++k) {
      // The columns after the last, up to a multiple of four, repeat it: gathered, never drawn.
      const CpuPass::SamplingColumn& c = columns[std::min(i + k, n - 1)];
      area[k] = sample_row(texels, c.area.first) * c.area.first_weight +
                sample_row(texels, c.area.second) * c.area.second_weight;
      left[k] = sample_row(texels, c.left);
      right[k] = sample_row(texels, c.right);
    }
    using P = FilteredRow;
    store_lanes(transpose(area[0], area[1], area[2], area[3]), i, out.plane(P::AreaR),
                out.plane(P::AreaG), out.plane(P::AreaB), out.plane(P::AreaA));
    store_lanes(transpose(left[0], left[1], left[2], left[3]), i, out.plane(P::LeftR),
                out.plane(P::LeftG), out.plane(P::LeftB));
    store_lanes(transpose(right[0], right[1], right[2], right[3]), i, out.plane(P::RightR),
                out.plane(P::RightG), out.plane(P::RightB));
  }
}

const FilteredRow& filtered_row(AreaRowCache& cache, const AreaSource& source, std::int32_t row,
                                const std::int32_t (&needed)[6]) {
  FilteredRow* victim = nullptr;
  for (FilteredRow& slot : cache.slots) {
    const bool same_pass = slot.pass == source.pass;
    if (same_pass && slot.row == row) return slot;
    const bool in_use =
        same_pass && std::find(std::begin(needed), std::end(needed), slot.row) != std::end(needed);
    if (!in_use && (victim == nullptr || !same_pass || slot.row < victim->row)) victim = &slot;
  }
  convert_texels(source.image.row(row), source.first_texel, source.last_texel, cache.texels);
  victim->pass = source.pass;
  victim->row = row;
  fill_filtered_row(*victim, cache.texels, source.columns);
  return *victim;
}

// Widens [first, last] to the texels a tap reads.
void include_texels(const Tap& tap, std::int32_t& first, std::int32_t& last) {
  first = std::min({first, tap.i0, tap.i1});
  last = std::max({last, tap.i0, tap.i1});
}

std::atomic<std::uint64_t> next_pass_id{1};

bool is_grey(float3 c) { return c.r == c.g && c.b == c.g; }

}  // namespace

CpuPass::CpuPass(Program program, PassInput input, PassOutput output, ScaleParameters scale,
                 Region scissor)
    : id_(next_pass_id.fetch_add(1, std::memory_order_relaxed)),
      program_(program),
      input_(input),
      output_(output),
      scale_(scale),
      scissor_(scissor) {
  if (program == Program::Sampling) {
    const float sx = scale.source_width / scale.target_width;
    const float sy = scale.source_height / scale.target_height;
    exact_area_ = sx > 1.0001f && sx <= 2.0f && sy > 1.0001f && sy <= 2.0f;
    const std::int32_t texels = input.bgra8.size.width;
    for (std::int32_t x = scissor.left; x < scissor.right; ++x) {
      const auto t = static_cast<float>(x);
      const float centre = (t + 0.5f) / scale.target_width;
      if (exact_area_) {
        const float offset = 0.5f / scale.source_width;
        sampling_columns_.push_back({area_axis(t * sx, (t + 1.0f) * sx, scale.source_width, texels),
                                     make_tap(centre - offset, texels),
                                     make_tap(centre + offset, texels)});
      } else {
        bilinear_columns_.push_back(make_tap(centre, texels));
      }
    }
    // Only the texels the taps read are converted: a dirty region's rows are a small part of
    // the source rows.
    if (!sampling_columns_.empty()) {
      first_texel_ = last_texel_ = sampling_columns_.front().left.i0;
    }
    for (const SamplingColumn& c : sampling_columns_) {
      for (const Tap& tap : {c.area.first, c.area.second, c.left, c.right}) {
        include_texels(tap, first_texel_, last_texel_);
      }
    }
  } else if (program == Program::Horizontal) {
    for (std::int32_t x = scissor.left; x < scissor.right; ++x) {
      lanczos_taps_.push_back(lanczos_taps(x, scale.source_width, scale.target_width));
    }
  } else if (program == Program::Vertical) {
    for (std::int32_t y = scissor.top; y < scissor.bottom; ++y) {
      lanczos_taps_.push_back(lanczos_taps(y, scale.source_height, scale.target_height));
    }
  }
}

void CpuPass::run_rows(std::int32_t y_begin, std::int32_t y_end) const {
  for (std::int32_t y = y_begin; y < y_end; ++y) {
    switch (program_) {
      case Program::Sampling: exact_area_ ? run_exact_area(y) : run_bilinear(y); break;
      case Program::Defringe: run_defringe(y); break;
      case Program::Horizontal: run_horizontal(y); break;
      case Program::Vertical: run_vertical(y); break;
      case Program::Upscale: run_upscale(y); break;
    }
  }
}

void CpuPass::run_bilinear(std::int32_t y) const {
  const ConstBgra8View& source = input_.bgra8;
  const Tap row =
      make_tap((static_cast<float>(y) + 0.5f) / scale_.target_height, source.size.height);
  for (std::int32_t x = scissor_.left; x < scissor_.right; ++x) {
    store(output_.bgra8, x, y, sample(source, bilinear_columns_[x - scissor_.left], row));
  }
}

void CpuPass::run_exact_area(std::int32_t y) const {
  const ConstBgra8View& source = input_.bgra8;
  const std::int32_t texels = source.size.height;
  const auto t = static_cast<float>(y);
  const float centre = (t + 0.5f) / scale_.target_height;
  const float sy = scale_.source_height / scale_.target_height;
  const AreaTaps row = area_axis(t * sy, (t + 1.0f) * sy, scale_.source_height, texels);
  const Tap fringe_row = make_tap(centre, texels);
  const std::int32_t needed[6] = {row.first.i0,  row.first.i1,  row.second.i0,
                                  row.second.i1, fringe_row.i0, fringe_row.i1};
  const AreaSource area_source{id_, sampling_columns_, source, first_texel_, last_texel_};
  thread_local AreaRowCache cache;
  auto filtered = [&](std::int32_t r) -> const FilteredRow& {
    return filtered_row(cache, area_source, r, needed);
  };
  // References into the cache stay valid: a lookup never evicts a row of `needed`.
  const FilteredRow& a0 = filtered(row.first.i0);
  const FilteredRow& a1 = filtered(row.first.i1);
  const FilteredRow& b0 = filtered(row.second.i0);
  const FilteredRow& b1 = filtered(row.second.i1);
  const FilteredRow& c0 = filtered(fringe_row.i0);
  const FilteredRow& c1 = filtered(fringe_row.i1);
  // The fringe suppression, four pixels at a time: the scalar program's operations, lane by lane.
  using P = FilteredRow;
  const std::size_t n = sampling_columns_.size();
  std::uint8_t* out = output_.bgra8.row(y) + std::ptrdiff_t{scissor_.left} * 4;
  for (std::size_t i = 0; i < n; i += 4) {
    auto at = [i](const FilteredRow& f, P::Plane p) { return simd4::load(f.plane(p) + i); };
    auto area_sum = [&](P::Plane p) {
      return cpu::lerp(at(a0, p), at(a1, p), row.first.f) * row.first_weight +
             cpu::lerp(at(b0, p), at(b1, p), row.second.f) * row.second_weight;
    };
    auto fringe = [&](P::Plane p) { return cpu::lerp(at(c0, p), at(c1, p), fringe_row.f); };
    const vec4 ar = area_sum(P::AreaR), ag = area_sum(P::AreaG), ab = area_sum(P::AreaB);
    const vec4 aa = area_sum(P::AreaA);
    // (left + 2 area + right) / 4, summed in the scalar program's order.
    const vec4 lowr = (fringe(P::LeftR) + 2.0f * ar + fringe(P::RightR)) * 0.25f;
    const vec4 lowg = (fringe(P::LeftG) + 2.0f * ag + fringe(P::RightG)) * 0.25f;
    const vec4 lowb = (fringe(P::LeftB) + 2.0f * ab + fringe(P::RightB)) * 0.25f;
    const vec4 area_luma = simd4::luma(ar, ag, ab);
    const vec4 low_luma = simd4::luma(lowr, lowg, lowb);
    const vec4 acr = ar - area_luma, acg = ag - area_luma, acb = ab - area_luma;
    const vec4 lcr = lowr - low_luma, lcg = lowg - low_luma, lcb = lowb - low_luma;
    const vec4 neutral_gate =
        1.0f - simd4::smoothstep(0.04f, 0.18f, simd4::saturation(lowr, lowg, lowb));
    const vec4 dr = acr - lcr, dg = acg - lcg, db = acb - lcb;
    const vec4 distance = simd4::sqrt(dr * dr + dg * dg + db * db);
    const vec4 artifact_gate = simd4::saturate(distance * 8.0f) * neutral_gate * 0.85f;
    auto result = [&](vec4 area_chroma, vec4 low_chroma) {
      return simd4::to_unorm8_saturated(
          simd4::saturate(area_luma + simd4::lerp(area_chroma, low_chroma, artifact_gate)));
    };
    simd4::store_bgra8(out + i * 4, std::min<std::size_t>(4, n - i), result(acb, lcb),
                       result(acg, lcg), result(acr, lcr),
                       simd4::to_unorm8_saturated(simd4::saturate(aa)));
  }
}

void CpuPass::run_defringe(std::int32_t y) const {
  const ConstBgra8View& source = input_.bgra8;
  const Fetcher fetch(source, scale_);
  const DefringeRow row(fetch, y, scissor_.left, scissor_.right);
  for (std::int32_t x = scissor_.left; x < scissor_.right; ++x) {
    const std::uint8_t* own = source.row(y) + std::ptrdiff_t{x} * 4;
    if (own[0] == own[1] && own[1] == own[2]) {
      // A grey pixel comes back unchanged, byte for byte.
      std::copy_n(own, 4, output_.bgra8.row(y) + std::ptrdiff_t{x} * 4);
      continue;
    }
    store(output_.bgra8, x, y, defringe_pixel(source, fetch, row, x, y));
  }
}

void CpuPass::run_horizontal(std::int32_t y) const {
  // fetch_source along one row: the row's texels converted once, clamped at its ends.
  const ConstBgra8View& source = input_.bgra8;
  const std::int32_t last = static_cast<std::int32_t>(scale_.source_width) - 1;
  thread_local std::vector<vec4> texels;
  texels.resize(static_cast<std::size_t>(last + 1));
  const std::uint8_t* bytes = source.row(std::clamp(y, 0, source.size.height - 1));
  for (std::size_t x = 0; x < texels.size(); ++x) texels[x] = load_bgra(bytes + x * 4);
  float* out = output_.rgba32f->row(y);
  for (std::int32_t x = scissor_.left; x < scissor_.right; ++x) {
    const LanczosTaps& taps = lanczos_taps_[x - scissor_.left];
    vec4 sum{0, 0, 0, 0};
    for (std::size_t k = 0; k < taps.weights.size(); ++k) {
      sum +=
          texels[std::clamp(taps.first + static_cast<std::int32_t>(k), 0, last)] * taps.weights[k];
    }
    const vec4 value = sum / taps.total;
    float* p = out + std::ptrdiff_t{x} * 4;
    p[0] = value[2];
    p[1] = value[1];
    p[2] = value[0];
    p[3] = 1.0f;
  }
}

void CpuPass::run_vertical(std::int32_t y) const {
  // Each pixel's sum runs over the taps in order, as in the program; taking the taps as the
  // outer loop makes every step one vectorised pass over the row.
  const Rgba32fImage& between = *input_.rgba32f;
  const LanczosTaps& taps = lanczos_taps_[y - scissor_.top];
  const std::int32_t bottom = static_cast<std::int32_t>(scale_.source_height) - 1;
  const auto n = static_cast<std::size_t>(scissor_.right - scissor_.left) * 4;
  thread_local std::vector<float> sum;
  sum.assign(n, 0.0f);
  for (std::size_t k = 0; k < taps.weights.size(); ++k) {
    const std::int32_t row = std::clamp(taps.first + static_cast<std::int32_t>(k), 0, bottom);
    const float* p = between.row(row) + std::ptrdiff_t{scissor_.left} * 4;
    const float w = taps.weights[k];
    for (std::size_t i = 0; i < n; ++i) sum[i] += w * p[i];
  }
  for (std::int32_t x = scissor_.left; x < scissor_.right; ++x) {
    const float* p = sum.data() + static_cast<std::size_t>(x - scissor_.left) * 4;
    const float3 value = saturate(float3{p[0], p[1], p[2]} / taps.total);
    store(output_.bgra8, x, y, {value.r, value.g, value.b, 1.0f});
  }
}

void CpuPass::run_upscale(std::int32_t y) const {
  const Fetcher fetch(input_.bgra8, scale_);
  const float cy =
      (static_cast<float>(y) + 0.5f) * scale_.source_height / scale_.target_height - 0.5f;
  for (std::int32_t x = scissor_.left; x < scissor_.right; ++x) {
    const float cx =
        (static_cast<float>(x) + 0.5f) * scale_.source_width / scale_.target_width - 0.5f;
    float3 detail = ewa(fetch, cx, cy);
    const float3 base = bilinear(fetch, cx, cy);
    if (!is_grey(detail) || !is_grey(base)) detail = saturate(luma(detail) + base - luma(base));
    store(output_.bgra8, x, y, {detail.r, detail.g, detail.b, 1.0f});
  }
}

}  // namespace vorn::gpu_sampling
