#pragma once

// Edge navigation during a screenshot (navigation.cpp): the cursor travels over what the user
// sees (each monitor's appearance rectangle), while crossings follow the real desktop layout.

#include <cstdint>
#include <optional>
#include <vector>

#include "input/rect_mapping.h"

namespace vorn::input {

struct NavigationEntry {
  Rect monitor;
  Rect appearance;  // the target display of the mirror that shows the monitor, else itself
  friend bool operator==(const NavigationEntry&, const NavigationEntry&) = default;
};

// Held buttons: 1 left, 2 right, 4 middle, 8 first X, 16 second X.
using HeldButtons = std::uint8_t;

class ScreenshotNavigation {
 public:
  // None when a rectangle is empty, two monitors or two appearances meet, or no entry holds
  // the cursor (monitor rectangles are looked at before appearance rectangles).
  static std::optional<ScreenshotNavigation> create(std::vector<NavigationEntry> entries,
                                                    Point cursor, HeldButtons held_buttons);

  // Where the cursor starts on the current entry's appearance, off its outermost pixels.
  Point navigation_start_point(Point point) const;
  // A raw push against the appearance's edge that the clip keeps the cursor from following.
  Point step_over_edge(std::int32_t dx, std::int32_t dy, Point cursor);
  // The cursor's move from `old_position` to `new_position`, carried onto the neighbouring
  // monitor when it leaves the current appearance; no transition while a button is held.
  Point cross_edge(Point new_position, Point old_position);

  const std::vector<NavigationEntry>& entries() const { return entries_; }
  std::size_t current() const { return current_; }
  const NavigationEntry& current_entry() const { return entries_[current_]; }
  // The event time of the last transition (set by screenshot mode).
  std::optional<std::uint32_t> last_transition;
  HeldButtons held_buttons = 0;

 private:
  ScreenshotNavigation(std::vector<NavigationEntry> entries, std::size_t current,
                       HeldButtons buttons)
      : held_buttons(buttons), entries_(std::move(entries)), current_(current) {}

  std::vector<NavigationEntry> entries_;
  std::size_t current_;
};

}  // namespace vorn::input
