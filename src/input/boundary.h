#pragma once

// The monitors the cursor may rest on while mirror windows cover their target displays, and
// the clamp that keeps it there (boundary.cpp).

#include <cstdint>
#include <optional>
#include <vector>

#include "input/rect_mapping.h"

namespace vorn::input {

using WindowHandle = std::uintptr_t;

// One mirror window: the target display it covers and the virtual monitor it shows.
struct GuardRegistration {
  WindowHandle window = 0;
  Rect target;
  Rect source;
  friend bool operator==(const GuardRegistration&, const GuardRegistration&) = default;
};

struct RectPair {
  Rect target;
  Rect source;
  friend bool operator==(const RectPair&, const RectPair&) = default;
};

// One snapshot of the layout; immutable once built.
class NavigationMap {
 public:
  // None unless the monitors are known and non-empty, there is a registration, every monitor
  // is non-empty, every registration's target and source is exactly one monitor and meets
  // no rectangle accepted before it, and some monitor meets no target.
  static std::optional<NavigationMap> build(const std::vector<GuardRegistration>& registrations,
                                            const std::optional<std::vector<Rect>>& monitors);

  bool point_on_target(Point point) const;
  // A point on a target display moves to the nearest allowed monitor (ties: smaller left,
  // then smaller top, then earlier in the list); other points stay.
  Point nearest_allowed_point(Point point) const;
  // A cursor that comes from an allowed monitor stays on it (the first that holds
  // `previous`); otherwise nearest_allowed_point.
  Point clamp_to_allowed(Point point, std::optional<Point> previous) const;

  // In display-list order, never empty.
  const std::vector<Rect>& allowed_monitors() const { return allowed_monitors_; }
  const std::vector<Rect>& target_rects() const { return target_rects_; }
  const std::vector<RectPair>& pairs() const { return pairs_; }
  const Rect& bounding_box() const { return bounding_box_; }

 private:
  NavigationMap() = default;

  std::vector<Rect> allowed_monitors_;
  std::vector<Rect> target_rects_;
  std::vector<RectPair> pairs_;
  Rect bounding_box_;
};

}  // namespace vorn::input
