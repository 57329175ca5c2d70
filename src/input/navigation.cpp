/*
 * Moves a cursor between rectangles that are shown in one place (appearance) but adjoin each other
 * in another (monitor). cross_edge finds where a move leaves the current appearance, looks for the
 * neighbour at the matching point of the monitor layout, and lands on that neighbour's appearance.
 * step_over_edge feeds it one-pixel moves for pushes that a clipped cursor cannot show. The
 * current entry changes only when a crossing succeeds, so each call depends on the crossings
 * before it.
 */
#include "input/navigation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vorn::input {
namespace {

enum class Edge { Left, Right, Top, Bottom };

// The member pointer lets one check serve both rectangles; each pair is tested once, and fewer
// than two entries never meet.
bool any_two_meet(const std::vector<NavigationEntry>& entries, Rect NavigationEntry::*rect) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    for (std::size_t j = i + 1; j < entries.size(); ++j)
      if (meet(entries[i].*rect, entries[j].*rect)) return true;
  return false;
}

// Limits a coordinate to low + 1 .. high - 2 when the side is longer than 2 pixels, else to
// low .. high - 1.
std::int32_t keep_inner(std::int32_t value, std::int32_t low, std::int32_t high) {
  // For 0..1920 the result lies in 1..1918, for 0..3 it is 1. The 64-bit difference cannot
  // overflow on extreme coordinates.
  if (std::int64_t{high} - low > 2) return std::clamp(value, low + 1, high - 2);
  // The max keeps the upper bound from falling below the lower one, which std::clamp does not
  // allow.
  return std::clamp(value, low, std::max(low, high - 1));
}

// Where along old -> new the edge is reached, 0 .. 1.
double edge_parameter(std::int32_t edge, std::int32_t old_value, std::int32_t new_value) {
  // Avoids a division by zero when the coordinate does not move. Otherwise from 10 to -10 the edge
  // 0 is reached at 0.5.
  if (new_value == old_value) return 0.0;
  const double t =
      (static_cast<double>(edge) - old_value) / (static_cast<double>(new_value) - old_value);
  return std::clamp(t, 0.0, 1.0);
}

std::int32_t round_saturated(double value) {
  const double rounded = std::round(value);  // half away from zero
  // The limits are tested before the cast, since converting a double outside the integer's range
  // is undefined.
  if (rounded <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (rounded >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

// Whether `other` lies against `monitor` on the crossed edge and spans the crossing point.
bool neighbours_on(Edge edge, const Rect& monitor, const Rect& other, Point crossing) {
  // Touching edges must be exactly equal. The span excludes its far end, so of two stacked
  // neighbours meeting at y 1080, a crossing at 1080 belongs to the lower one alone.
  switch (edge) {
    case Edge::Left:
      return other.right == monitor.left && other.top <= crossing.y && crossing.y < other.bottom;
    case Edge::Right:
      return other.left == monitor.right && other.top <= crossing.y && crossing.y < other.bottom;
    case Edge::Top:
      return other.bottom == monitor.top && other.left <= crossing.x && crossing.x < other.right;
    case Edge::Bottom:
      return other.top == monitor.bottom && other.left <= crossing.x && crossing.x < other.right;
  }
  return false;
}

// Uses just the sign of the delta: -7 moves by one pixel, and a value at the integer limit stays
// put.
std::int32_t step(std::int32_t value, std::int32_t delta) {
  if (delta < 0 && value > std::numeric_limits<std::int32_t>::min()) return value - 1;
  if (delta > 0 && value < std::numeric_limits<std::int32_t>::max()) return value + 1;
  return value;
}

}  // namespace

std::optional<ScreenshotNavigation> ScreenshotNavigation::create(
    std::vector<NavigationEntry> entries, Point cursor, HeldButtons held_buttons) {
  for (const NavigationEntry& entry : entries)
    if (!is_non_empty(entry.monitor) || !is_non_empty(entry.appearance)) return std::nullopt;
  if (any_two_meet(entries, &NavigationEntry::monitor) ||
      any_two_meet(entries, &NavigationEntry::appearance))
    return std::nullopt;
  auto holds = [&](Rect NavigationEntry::*rect) {
    return std::ranges::find_if(
        entries, [&](const NavigationEntry& entry) { return contains(entry.*rect, cursor); });
  };
  auto found = holds(&NavigationEntry::monitor);
  if (found == entries.end()) found = holds(&NavigationEntry::appearance);
  if (found == entries.end()) return std::nullopt;
  // Kept as an index because the vector is moved into the new object on the next line.
  const auto current = static_cast<std::size_t>(found - entries.begin());
  return ScreenshotNavigation(std::move(entries), current, held_buttons);
}

Point ScreenshotNavigation::navigation_start_point(Point point) const {
  const NavigationEntry& entry = current_entry();
  const Rect& b = entry.appearance;
  // A point on the real monitor is scaled to the appearance; one elsewhere goes to the nearest
  // place inside it.
  const Point start = contains(entry.monitor, point) ? map_between_rects(point, entry.monitor, b)
                                                     : clamp_into(b, point);
  return {keep_inner(start.x, b.left, b.right), keep_inner(start.y, b.top, b.bottom)};
}

Point ScreenshotNavigation::step_over_edge(std::int32_t dx, std::int32_t dy, Point cursor) {
  const Rect& b = current_entry().appearance;
  if (!contains(b, cursor)) return cursor;
  Point stepped = cursor;
  // On an edge pixel the clip stops the cursor, so the raw delta is the only sign of a push. With
  // right = 1920, a cursor at 1919 and dx 5 give 1920, which cross_edge then treats as a move
  // outward.
  if ((cursor.x == b.left && dx < 0) || (cursor.x == b.right - 1 && dx > 0))
    stepped.x = step(cursor.x, dx);
  if ((cursor.y == b.top && dy < 0) || (cursor.y == b.bottom - 1 && dy > 0))
    stepped.y = step(cursor.y, dy);
  return stepped == cursor ? cursor : cross_edge(stepped, cursor);
}

Point ScreenshotNavigation::cross_edge(Point new_position, Point old_position) {
  const Rect b = current_entry().appearance;
  const Rect m = current_entry().monitor;
  const Point fallback = clamp_into(b, new_position);
  // A drag must not jump to another monitor, so with a button held the move is merely clamped.
  if (held_buttons != 0) return fallback;

  const Point old_inside = clamp_into(b, old_position);
  struct Candidate {
    Edge edge;
    bool reached;
    double t;
  };
  // An edge counts when the move heads towards it and ends on or beyond its last pixel, which is
  // right - 1 or bottom - 1 on the far sides.
  const std::array<Candidate, 4> candidates{{
      {Edge::Left, new_position.x < old_inside.x && new_position.x <= b.left,
       edge_parameter(b.left, old_inside.x, new_position.x)},
      {Edge::Right, new_position.x > old_inside.x && new_position.x >= b.right - 1,
       edge_parameter(b.right - 1, old_inside.x, new_position.x)},
      {Edge::Top, new_position.y < old_inside.y && new_position.y <= b.top,
       edge_parameter(b.top, old_inside.y, new_position.y)},
      {Edge::Bottom, new_position.y > old_inside.y && new_position.y >= b.bottom - 1,
       edge_parameter(b.bottom - 1, old_inside.y, new_position.y)},
  }};
  const Candidate* crossed = nullptr;
  // The edge reached first wins. The strict comparison settles a tie by array order, so a side
  // edge goes before top or bottom.
  for (const Candidate& candidate : candidates)
    if (candidate.reached && (crossed == nullptr || candidate.t < crossed->t)) crossed = &candidate;
  if (crossed == nullptr) return fallback;

  const auto along = [&](std::int32_t old_value, std::int32_t new_value) {
    return round_saturated(old_value + crossed->t * (static_cast<double>(new_value) - old_value));
  };
  // On a 100 by 100 appearance at 0,0, a move from 90,50 to 110,105 reaches the right edge at 0.45
  // and the bottom at about 0.89. Right wins, and the crossing is 99,75.
  const Point crossing =
      clamp_into(b, {along(old_inside.x, new_position.x), along(old_inside.y, new_position.y)});
  const Point on_monitor = map_between_rects(crossing, b, m);

  std::size_t next = entries_.size();
  // Adjacency is judged on the monitor rectangles, hence the mapped crossing; without a neighbour
  // there, the cursor stays on the current appearance.
  for (std::size_t i = 0; i < entries_.size() && next == entries_.size(); ++i)
    if (i != current_ && neighbours_on(crossed->edge, m, entries_[i].monitor, on_monitor)) next = i;
  if (next == entries_.size()) return fallback;

  const NavigationEntry& target = entries_[next];
  // The overshoot is projected without clamping, so it can fall inside the neighbour; the clamp
  // below catches what still misses it.
  const Point projected = project_half_up(new_position, b, m);
  Point landed =
      map_between_rects(clamp_into(target.monitor, projected), target.monitor, target.appearance);
  const Rect& b2 = target.appearance;
  // Only the crossed axis is moved off the outermost pixels, so the cursor does not land on the
  // edge that leads straight back. The other axis keeps its mapped position.
  if (crossed->edge == Edge::Left || crossed->edge == Edge::Right)
    landed.x = keep_inner(landed.x, b2.left, b2.right);
  else
    landed.y = keep_inner(landed.y, b2.top, b2.bottom);
  current_ = next;
  return landed;
}

}  // namespace vorn::input
