/*
 * Carries points between rectangles in integer arithmetic. RectMapping::create checks both sizes
 * before an object exists, and map_point leans on that when it scales an offset, rounds it down
 * and turns it. project_half_up does a similar job for rectangles given by their edges, with no
 * turn and with rounding half up, and map_between_rects puts a clamp before and after it. Sums are
 * formed in 64 or 128 bits and narrowed at the end by saturate.
 */
#include "input/rect_mapping.h"

#include <algorithm>
#include <limits>

namespace vorn::input {
namespace {

// 128-bit products keep every 32-bit offset times a 32-bit length exact.
__extension__ typedef __int128 Int128;

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp(value, kInt32Min, kInt32Max));
}

std::int32_t saturate(Int128 value) {
  // The type is spelled out because the limits are 64-bit, and std::clamp cannot deduce one type
  // from mixed arguments.
  return static_cast<std::int32_t>(std::clamp<Int128>(value, kInt32Min, kInt32Max));
}

std::expected<void, std::string> check_dimensions(const MappingRect& rect, const char* label) {
  if (rect.width == 0 || rect.height == 0)
    return std::unexpected(std::string(label) + " rectangle dimensions must be non-zero");
  if (rect.width > kInt32Max || rect.height > kInt32Max)
    return std::unexpected(std::string(label) +
                           " rectangle dimensions exceed Win32 coordinate range");
  return {};
}

// Floor division for a positive divisor.
Int128 floor_div(Int128 numerator, Int128 divisor) {
  // Division truncates toward zero, so a negative numerator with a remainder comes out one too
  // high: -7 / 2 gives -3, and -3 * 2 = -6 is above -7, so the result becomes -4.
  const Int128 quotient = numerator / divisor;
  return quotient * divisor > numerator ? quotient - 1 : quotient;
}

}  // namespace

bool is_non_empty(const Rect& rect) { return rect.left < rect.right && rect.top < rect.bottom; }

bool contains(const Rect& rect, Point point) {
  return rect.left <= point.x && point.x < rect.right && rect.top <= point.y &&
         point.y < rect.bottom;
}

Point clamp_into(const Rect& rect, Point point) {
  // The max keeps the upper bound from falling below the lower one, which std::clamp does not
  // allow; a rectangle with left equal to right yields left.
  return {std::clamp(point.x, rect.left, std::max(rect.left, rect.right - 1)),
          std::clamp(point.y, rect.top, std::max(rect.top, rect.bottom - 1))};
}

bool meet(const Rect& a, const Rect& b) {
  // The comparisons are strict, so rectangles that merely share an edge do not meet.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::expected<RectMapping, std::string> RectMapping::create(MappingRect target, MappingRect source,
                                                            std::uint8_t rotation) {
  if (auto checked = check_dimensions(target, "target"); !checked)
    return std::unexpected(checked.error());
  if (auto checked = check_dimensions(source, "source"); !checked)
    return std::unexpected(checked.error());
  return RectMapping(target, source, rotation);
}

std::optional<Point> RectMapping::map_point(Point point) const {
  const std::int64_t dx = std::int64_t{point.x} - target_.x;
  const std::int64_t dy = std::int64_t{point.y} - target_.y;
  if (dx < 0 || dx >= target_.width || dy < 0 || dy >= target_.height) return std::nullopt;
  // A side of one pixel would make the divisor zero; with 1 instead, its sole offset 0 scales to
  // 0.
  const std::uint64_t tw1 = std::max<std::uint64_t>(target_.width - 1, 1);
  const std::uint64_t th1 = std::max<std::uint64_t>(target_.height - 1, 1);
  const std::uint64_t sw1 = source_.width == 0 ? 0 : source_.width - 1;
  const std::uint64_t sh1 = source_.height == 0 ? 0 : source_.height - 1;
  const auto scale = [](std::int64_t d, std::uint64_t to, std::uint64_t from) {
    // Last pixel goes to last pixel: from width 1920 to 1280, offset 1919 gives 1279 and offset
    // 960 gives 960 * 1279 / 1919 = 639. Both factors are below 2^31, so the product fits 64 bits.
    return std::min(static_cast<std::uint64_t>(d) * to / from, to);
  };
  std::uint64_t sx = 0;
  std::uint64_t sy = 0;
  switch (rotation_) {
    // On odd turns the axes swap, so the source x is scaled by the target height. Here the
    // target's top left lands on the source's bottom left.
    case 1: sx = scale(dy, sw1, th1), sy = sh1 - scale(dx, sh1, tw1); break;
    case 2: sx = sw1 - scale(dx, sw1, tw1), sy = sh1 - scale(dy, sh1, th1); break;
    case 3: sx = sw1 - scale(dy, sw1, th1), sy = scale(dx, sh1, tw1); break;
    default: sx = scale(dx, sw1, tw1), sy = scale(dy, sh1, th1); break;
  }
  return Point{saturate(source_.x + static_cast<std::int64_t>(sx)),
               saturate(source_.y + static_cast<std::int64_t>(sy))};
}

Point project_half_up(Point point, const Rect& from, const Rect& to) {
  const auto axis = [](std::int64_t offset, std::int64_t from_length, std::int32_t to_start,
                       std::int64_t to_length) {
    const Int128 d = std::max<std::int64_t>(from_length - 1, 1);
    // Adding d / 2 before the floor rounds half up: from length 5 to 3, d is 4 and offset 1 gives
    // (1 * 2 + 2) / 4 = 1, where map_point's rounding would give 0.
    return saturate(Int128{to_start} + floor_div(Int128{offset} * (to_length - 1) + d / 2, d));
  };
  return {axis(std::int64_t{point.x} - from.left, std::int64_t{from.right} - from.left, to.left,
               std::int64_t{to.right} - to.left),
          axis(std::int64_t{point.y} - from.top, std::int64_t{from.bottom} - from.top, to.top,
               std::int64_t{to.bottom} - to.top)};
}

Point map_between_rects(Point point, const Rect& from, const Rect& to) {
  return clamp_into(to, project_half_up(clamp_into(from, point), from, to));
}

}  // namespace vorn::input
