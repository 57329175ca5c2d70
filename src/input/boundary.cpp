/*
 * Turns the registrations and the monitor list into a map of where the cursor may rest, and
 * answers queries against it. build either returns a complete map or none, so the queries can rely
 * on at least one allowed monitor. clamp_to_allowed first tries the monitor that held the previous
 * point and otherwise hands over to nearest_allowed_point.
 */
#include "input/boundary.h"

#include <algorithm>
#include <tuple>

namespace vorn::input {
namespace {

// A registration's rectangle is usable when it is one monitor exactly and free of what was
// accepted before it.
bool acceptable(const Rect& rect, const std::vector<Rect>& monitors,
                const std::vector<Rect>& accepted) {
  return is_non_empty(rect) && std::ranges::find(monitors, rect) != monitors.end() &&
         std::ranges::none_of(accepted, [&](const Rect& other) { return meet(rect, other); });
}

// Pixels along one axis to the half-open range [low, high), whose last pixel is high - 1: for [0,
// 1920), 1920 gives 1 and -5 gives 5. Subtracting in 64 bits keeps far-apart coordinates from
// overflowing.
std::int64_t axis_distance(std::int32_t value, std::int32_t low, std::int32_t high) {
  if (value < low) return std::int64_t{low} - value;
  if (value >= high) return std::int64_t{value} - high + 1;
  return 0;
}

}  // namespace

std::optional<NavigationMap> NavigationMap::build(
    const std::vector<GuardRegistration>& registrations,
    const std::optional<std::vector<Rect>>& monitors) {
  if (!monitors || monitors->empty() || registrations.empty()) return std::nullopt;
  if (!std::ranges::all_of(*monitors, is_non_empty)) return std::nullopt;
  NavigationMap map;
  std::vector<Rect> accepted;
  for (const GuardRegistration& registration : registrations) {
    if (!acceptable(registration.target, *monitors, accepted)) return std::nullopt;
    // Accepted before the source is checked, so a registration whose source meets its own target
    // is refused as well.
    accepted.push_back(registration.target);
    if (!acceptable(registration.source, *monitors, accepted)) return std::nullopt;
    accepted.push_back(registration.source);
    map.target_rects_.push_back(registration.target);
    map.pairs_.push_back({registration.target, registration.source});
  }
  for (const Rect& monitor : *monitors)
    if (std::ranges::none_of(map.target_rects_,
                             [&](const Rect& target) { return meet(monitor, target); }))
      map.allowed_monitors_.push_back(monitor);
  if (map.allowed_monitors_.empty()) return std::nullopt;
  // The box also spans gaps between allowed monitors: with 0 to 1920 and 3840 to 5760 allowed it
  // runs from 0 to 5760, across a target in the middle.
  map.bounding_box_ = map.allowed_monitors_.front();
  for (const Rect& monitor : map.allowed_monitors_)
    map.bounding_box_ = {std::min(map.bounding_box_.left, monitor.left),
                         std::min(map.bounding_box_.top, monitor.top),
                         std::max(map.bounding_box_.right, monitor.right),
                         std::max(map.bounding_box_.bottom, monitor.bottom)};
  return map;
}

bool NavigationMap::point_on_target(Point point) const {
  return std::ranges::any_of(target_rects_,
                             [&](const Rect& target) { return contains(target, point); });
}

Point NavigationMap::nearest_allowed_point(Point point) const {
  if (!point_on_target(point)) return point;
  // A built map always has an allowed monitor, so the first one is a valid start.
  const Rect* best = &allowed_monitors_.front();
  auto best_key = std::tuple<std::int64_t, std::int32_t, std::int32_t>{};
  for (std::size_t i = 0; i < allowed_monitors_.size(); ++i) {
    const Rect& monitor = allowed_monitors_[i];
    const std::int64_t dx = axis_distance(point.x, monitor.left, monitor.right);
    const std::int64_t dy = axis_distance(point.y, monitor.top, monitor.bottom);
    // The list position breaks the last tie: a later monitor must be strictly smaller.
    const auto key = std::tuple{dx * dx + dy * dy, monitor.left, monitor.top};
    // best_key starts as zeros, which is no real distance, so the first monitor is taken without
    // comparing.
    if (i == 0 || key < best_key) {
      best = &monitor;
      best_key = key;
    }
  }
  return clamp_into(*best, point);
}

Point NavigationMap::clamp_to_allowed(Point point, std::optional<Point> previous) const {
  if (previous)
    for (const Rect& monitor : allowed_monitors_)
      if (contains(monitor, *previous)) return clamp_into(monitor, point);
  return nearest_allowed_point(point);
}

}  // namespace vorn::input
