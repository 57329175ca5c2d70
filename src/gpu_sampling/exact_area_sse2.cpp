// The baseline kernel: SSE2, which every x86-64 processor has.

#include <cstring>

#include "gpu_sampling/defringe_kernels.h"
#include "gpu_sampling/exact_area_kernels.h"
#include "gpu_sampling/lanczos.h"
#include "gpu_sampling/simd4.h"

namespace vorn::gpu_sampling::exact_area {
namespace {

using cpu::vec4;

// Converts texels [first, last] of one row into `texels`, lanes in stored order (B, G, R, A):
// c / 255 as the GPU reads UNORM8. Returns whether every alpha byte is 255.
bool convert_texels(const std::uint8_t* bytes, const std::uint8_t* ahead, std::int32_t first,
                    std::int32_t last, std::vector<float>& texels) {
  const auto end = static_cast<std::size_t>(last + 1) * 4;
  texels.resize(std::max(texels.size(), end));
  auto i = static_cast<std::size_t>(first) * 4;
  __m128i all_bits = _mm_set1_epi32(-1);
  for (; i + 16 <= end; i += 16) {
    if (i % 64 == 0) prefetch_line(ahead + i);
    all_bits =
        _mm_and_si128(all_bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    Simd4::unorm8_to_float(bytes + i, texels.data() + i);
  }
  // Bytes 3, 7, 11 and 15 of each load are alpha.
  bool opaque =
      (_mm_movemask_epi8(_mm_cmpeq_epi8(all_bits, _mm_set1_epi32(-1))) & 0x8888) == 0x8888;
  for (; i < end; ++i) {
    texels[i] = cpu::kUnorm8.value[bytes[i]];
    opaque = opaque && (i % 4 != 3 || bytes[i] == 255);
  }
  return opaque;
}

vec4 texel(const std::vector<float>& texels, std::int32_t x) {
  vec4 v;
  std::memcpy(&v, texels.data() + std::size_t(x) * 4, sizeof v);
  return v;
}

vec4 sample(const std::vector<float>& texels, const ColumnTable& table, TapSet set, std::size_t c) {
  return cpu::lerp(texel(texels, table.i0[set][c]), texel(texels, table.i1[set][c]),
                   table.f[set][c]);
}

// Four texels (lanes B, G, R, A) as one vector per lane: a 4x4 transpose, moving bits only.
struct Lanes {
  vec4 b, g, r, a;
};

Lanes transpose(const vec4 (&t)[4]) {
  typedef std::int32_t mask4 __attribute__((vector_size(16)));
  const vec4 low01 = __builtin_shuffle(t[0], t[1], mask4{0, 4, 1, 5});
  const vec4 low23 = __builtin_shuffle(t[2], t[3], mask4{0, 4, 1, 5});
  const vec4 high01 = __builtin_shuffle(t[0], t[1], mask4{2, 6, 3, 7});
  const vec4 high23 = __builtin_shuffle(t[2], t[3], mask4{2, 6, 3, 7});
  return {__builtin_shuffle(low01, low23, mask4{0, 1, 4, 5}),
          __builtin_shuffle(low01, low23, mask4{2, 3, 6, 7}),
          __builtin_shuffle(high01, high23, mask4{0, 1, 4, 5}),
          __builtin_shuffle(high01, high23, mask4{2, 3, 6, 7})};
}

void store_lanes(const vec4 (&t)[4], float* r, float* g, float* b, float* a = nullptr) {
  const Lanes lanes = transpose(t);
  std::memcpy(r, &lanes.r, sizeof lanes.r);
  std::memcpy(g, &lanes.g, sizeof lanes.g);
  std::memcpy(b, &lanes.b, sizeof lanes.b);
  if (a != nullptr) std::memcpy(a, &lanes.a, sizeof lanes.a);
}

// One column's taps at a time on interleaved texels, then four columns turned into planes.
void filter(const std::uint8_t* source_row, const std::uint8_t* ahead_row, const ColumnTable& table,
            std::vector<float>& texels, FilteredRow& out) {
  // The alpha is computed in any case: its values are then all 1.
  out.unit_alpha =
      convert_texels(source_row, ahead_row, table.first_texel, table.last_texel, texels) &&
      table.first_alone;
  vec4 area[4], left[4], right[4];
  for (std::size_t i = 0; i < table.stride; i += 4) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t c = i + k;
      area[k] = sample(texels, table, AreaFirst, c) * table.first_weight[c] +
                sample(texels, table, AreaSecond, c) * table.second_weight[c];
      left[k] = sample(texels, table, Left, c);
      right[k] = sample(texels, table, Right, c);
    }
    using P = FilteredRow;
    store_lanes(area, out.at(P::AreaR, i), out.at(P::AreaG, i), out.at(P::AreaB, i),
                out.at(P::AreaA, i));
    store_lanes(left, out.at(P::LeftR, i), out.at(P::LeftG, i), out.at(P::LeftB, i));
    store_lanes(right, out.at(P::RightR, i), out.at(P::RightG, i), out.at(P::RightB, i));
  }
}

}  // namespace

const Kernel kSse2Kernel{"sse2",
                         filter,
                         combine_row<Simd4>,
                         defringe::texel_values<Simd4>,
                         defringe::draw_lanes<Simd4>,
                         lanczos::draw_horizontal,
                         lanczos::draw_vertical};

}  // namespace vorn::gpu_sampling::exact_area
