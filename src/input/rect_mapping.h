#pragma once

// Points and rectangles of the virtual desktop, and the two mappings between a target display
// and the monitor it shows: RectMapping (edge pixel to edge pixel, rounding down) and
// map_between_rects (rounding half up).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "display/display.h"

namespace vorn::input {

// RECT: right and bottom exclusive.
using Rect = display::Rect;

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// left < right and top < bottom.
bool is_non_empty(const Rect& rect);
// left <= x < right and top <= y < bottom.
bool contains(const Rect& rect, Point point);
// x limited to left .. right - 1, y to top .. bottom - 1.
Point clamp_into(const Rect& rect, Point point);
// Each one's left is below the other's right and each one's top below the other's bottom.
bool meet(const Rect& a, const Rect& b);

// A rectangle as (x, y, width, height).
struct MappingRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const MappingRect&, const MappingRect&) = default;
};

// Maps the pixels of a target rectangle onto a source rectangle, turned by `rotation` quarter
// turns (any value above 3 counts as 0).
class RectMapping {
 public:
  // Refuses a zero or over-long side, the target before the source:
  // "<target|source> rectangle dimensions must be non-zero" or "... exceed Win32 coordinate range".
  static std::expected<RectMapping, std::string> create(MappingRect target, MappingRect source,
                                                        std::uint8_t rotation);

  // The source pixel for a target pixel; none outside the target.
  std::optional<Point> map_point(Point point) const;

  const MappingRect& target() const { return target_; }
  const MappingRect& source() const { return source_; }
  std::uint8_t rotation() const { return rotation_; }

 private:
  RectMapping(MappingRect target, MappingRect source, std::uint8_t rotation)
      : target_(target), source_(source), rotation_(rotation) {}

  MappingRect target_;
  MappingRect source_;
  std::uint8_t rotation_;
};

// The point carried proportionally from `from` to `to` (both non-empty), rounding half up:
// x' = to left + floor(((x - from left) * (to width - 1) + floor(d / 2)) / d) with
// d = max(from width - 1, 1), y likewise, saturated to 32 bits. The point may lie outside
// `from`, and the result outside `to`.
Point project_half_up(Point point, const Rect& from, const Rect& to);

// The point clamped into `from`, carried proportionally into `to` (both non-empty) and clamped
// into it.
Point map_between_rects(Point point, const Rect& from, const Rect& to);

}  // namespace vorn::input
