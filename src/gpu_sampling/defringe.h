#pragma once

// The defringe program's rows, shared by its scalar form (the reference) and the kernels that
// draw many pixels at a time. Internal to the CPU implementation of the programs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gpu_sampling/cpu_image.h"
#include "gpu_sampling/cpu_math.h"
#include "gpu_sampling/scale_parameters.h"

namespace vorn::gpu_sampling::defringe {

// What the program fetches around one output row y, computed once per texel instead of once per
// window that reads it: the texels of rows y - 1, y and y + 1 from four columns before `left` to
// four after `right`, clamped to the source as fetch_source clamps them, and row y's luma and
// neutrality. One plane per value, so that a kernel loads neighbouring pixels' values at once;
// each plane has kPadding spare values at its end (zeros) for a kernel's last, partial vector.
class Row {
 public:
  enum Plane { AboveR, AboveG, AboveB, R, G, B, BelowR, BelowG, BelowB, Light, Neutral, kPlanes };
  static constexpr std::size_t kPadding = 16;

  // `storage` holds the planes (reused from row to row: a row's planes are too large to
  // allocate each time).
  Row(std::vector<float>& storage, const ConstBgra8View& source, const ScaleParameters& scale,
      std::int32_t y, std::int32_t left, std::int32_t right);

  const ConstBgra8View& source() const { return source_; }
  const ScaleParameters& scale() const { return scale_; }
  std::int32_t y() const { return y_; }

  // Plane p at column x; the columns after it follow.
  const float* at(Plane p, std::int32_t x) const {
    return values_ + static_cast<std::size_t>(p) * stride_ + static_cast<std::size_t>(x - first_);
  }
  float value(Plane p, std::int32_t x) const { return *at(p, x); }
  // The texel at column x of row y + dy, dy in [-1, 1].
  cpu::float3 colour(std::int32_t dy, std::int32_t x) const {
    const auto red = static_cast<Plane>(R + 3 * dy);
    return {value(red, x), value(static_cast<Plane>(red + 1), x),
            value(static_cast<Plane>(red + 2), x)};
  }

 private:
  ConstBgra8View source_;
  ScaleParameters scale_;
  std::int32_t y_;
  std::int32_t first_;
  std::size_t stride_;
  const float* values_;
};

// The stroke search of pixel px of the row: the confidence that the pixel is a fringe of a thin
// neutral stroke crossing the row, from anchors up to four texels to each side and the stroke's
// continuation up to 16 rows above and below.
float stroke_confidence(const Row& row, std::int32_t px);

// The scalar program for pixels [left, right) of the row into `out` (pixel `left`): the
// reference every kernel's defringe gives byte for byte.
void draw_reference(const Row& row, std::int32_t left, std::int32_t right, std::uint8_t* out);

}  // namespace vorn::gpu_sampling::defringe
