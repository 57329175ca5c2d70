#pragma once

// The defringe program's source rows as the kernels read them, its stroke search, and its
// scalar form (the reference the kernels are checked against). Internal to the CPU
// implementation of the programs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu_sampling/cpu_image.h"
#include "gpu_sampling/scale_parameters.h"

namespace vorn::gpu_sampling::defringe {

// One source row as the program fetches it over the columns of one pass: its texels from four
// columns before the pass's first to four after its last, clamped to the source as
// fetch_source clamps them, and what the program computes of each texel alone, once per texel
// instead of once per window that reads it. One plane per value, so that a kernel loads
// neighbouring pixels' values at once; each plane has kPadding spare values at its end (zeros)
// for a kernel's last, partial vector.
struct TexelRow {
  // The texel's channels; its luma and neutrality; the texel less its channel mean, and that
  // difference's length; its order_error x smoothstep(0.02, 0.08, saturation).
  enum Plane { R, G, B, Light, Neutral, OtherR, OtherG, OtherB, OtherLength, Order, kPlanes };
  static constexpr std::size_t kPadding = 16;
  std::uint64_t draw = 0;  // of exact_area::next_draw_id(): the pass it was made for
  std::int32_t row = -1;
  std::size_t stride = 0;
  std::vector<float> values;
};

// Fills planes Light to Order of a row's first `count` texels from its planes R, G and B (and
// whatever it likes of the padding after them, with finite values).
using TexelValues = void (*)(TexelRow& texels, std::size_t count);

// The rows one thread converted last. An output row reads rows y - 1, y and y + 1, and a thread
// draws neighbouring output rows, so two of its three rows are usually the last one's.
struct RowCache {
  TexelRow rows[3];
};

// Source rows y - 1, y and y + 1 around output row y of a pass, taken from `cache` or converted
// into it (each texel's own values by `values`). Valid until the cache's next use.
class Row {
 public:
  using Plane = TexelRow::Plane;

  Row(RowCache& cache, std::uint64_t draw, const ConstBgra8View& source,
      const ScaleParameters& scale, std::int32_t y, std::int32_t left, std::int32_t right,
      TexelValues values);

  const ConstBgra8View& source() const { return source_; }
  const ScaleParameters& scale() const { return scale_; }
  std::int32_t y() const { return y_; }

  // Plane p of row y + dy (dy in [-1, 1]) at column x; the columns after it follow.
  const float* at(std::int32_t dy, Plane p, std::int32_t x) const {
    return rows_[dy + 1] + static_cast<std::size_t>(p) * stride_ +
           static_cast<std::size_t>(x - first_);
  }
  const float* at(Plane p, std::int32_t x) const { return at(0, p, x); }

 private:
  ConstBgra8View source_;
  ScaleParameters scale_;
  std::int32_t y_;
  std::int32_t first_;
  std::size_t stride_;
  const float* rows_[3];
};

// The stroke search of pixel (px, py): the confidence that the pixel is a fringe of a thin
// neutral stroke crossing its row, from anchors up to four texels to each side and the stroke's
// continuation up to 16 rows above and below.
float stroke_confidence(const ConstBgra8View& source, const ScaleParameters& scale, std::int32_t px,
                        std::int32_t py);

// The scalar program for pixels [left, right) of row y into `out` (pixel `left`), every texel
// read through fetch_source as the program reads it: the reference every kernel's defringe
// gives byte for byte.
void draw_reference(const ConstBgra8View& source, const ScaleParameters& scale, std::int32_t y,
                    std::int32_t left, std::int32_t right, std::uint8_t* out);

}  // namespace vorn::gpu_sampling::defringe
