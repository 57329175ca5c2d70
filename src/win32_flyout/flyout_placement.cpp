/*
 * Computes the flyout's top-left corner from the anchor, the monitor and the window size, without
 * any system call. The edge is chosen first, from the work area or else from the anchor's
 * distances; the window is then centred on the anchor along that edge, set off from it by the
 * margin, and clamped into the work area. Intermediate sums use 64 bits, so extreme coordinates do
 * not overflow before the clamp.
 */
#include "win32_flyout/flyout_placement.h"

#include <algorithm>

namespace vorn::win32_flyout {
namespace {

enum class Edge : std::uint8_t { Bottom, Top, Left, Right };

// Ties go to the top or bottom edge: on a 1920x1080 monitor at the origin, an anchor at (1900,
// 1060) is 20 from both right and bottom, and gives Bottom. An anchor outside the monitor has a
// negative distance, which counts as nearest.
Edge nearest_monitor_edge(ScreenPoint anchor, const ScreenRect& monitor) {
  // 64 bits: the distances of a far-off anchor do not wrap.
  const std::int64_t top = std::int64_t{anchor.y} - monitor.top;
  const std::int64_t bottom = std::int64_t{monitor.bottom} - anchor.y;
  const std::int64_t left = std::int64_t{anchor.x} - monitor.left;
  const std::int64_t right = std::int64_t{monitor.right} - anchor.x;
  if (right < top && right < bottom && right < left) return Edge::Right;
  if (left < top && left < bottom) return Edge::Left;
  return top <= bottom ? Edge::Top : Edge::Bottom;
}

// When the work area is cut on several sides, the first match in this order wins, wherever the
// anchor is.
Edge taskbar_edge(ScreenPoint anchor, const MonitorArea& area) {
  if (area.work.bottom < area.monitor.bottom) return Edge::Bottom;
  if (area.work.top > area.monitor.top) return Edge::Top;
  if (area.work.left > area.monitor.left) return Edge::Left;
  if (area.work.right < area.monitor.right) return Edge::Right;
  return nearest_monitor_edge(anchor, area.monitor);
}

// `low` when below it, else the smaller of `value` and the far edge less the size (never
// below `low`): a window larger than the area sits at its near edge.
std::int64_t clamp_axis(std::int64_t value, std::int32_t low, std::int32_t high,
                        std::int32_t size) {
  if (value < low) return low;
  return std::min<std::int64_t>(value, std::max<std::int64_t>(low, std::int64_t{high} - size));
}

}  // namespace

ScreenPoint anchor_point(const ScreenRect& anchor) {
  // Half the extent is added to the near edge, so a one-pixel rectangle gives its own left and
  // top.
  return {static_cast<std::int32_t>(anchor.left + (std::int64_t{anchor.right} - anchor.left) / 2),
          static_cast<std::int32_t>(anchor.top + (std::int64_t{anchor.bottom} - anchor.top) / 2)};
}

ScreenPoint flyout_position(ScreenPoint anchor, const MonitorArea& area, WindowSize size) {
  const ScreenRect& work = area.work;
  const std::int64_t centred_x = std::int64_t{anchor.x} - size.width / 2;
  const std::int64_t centred_y = std::int64_t{anchor.y} - size.height / 2;
  std::int64_t x = 0;
  std::int64_t y = 0;
  switch (taskbar_edge(anchor, area)) {
    case Edge::Bottom:
      x = centred_x;
      y = std::int64_t{work.bottom} - size.height - kFlyoutMargin;
      break;
    case Edge::Top:
      x = centred_x;
      y = std::int64_t{work.top} + kFlyoutMargin;
      break;
    case Edge::Left:
      x = std::int64_t{work.left} + kFlyoutMargin;
      y = centred_y;
      break;
    case Edge::Right:
      x = std::int64_t{work.right} - size.width - kFlyoutMargin;
      y = centred_y;
      break;
  }
  // With a work area of (0, 0, 1920, 1040) on a 1920x1080 monitor, an anchor at (1800, 1060) and a
  // 360x480 window, x is 1620 and y is 552. The clamp pulls x back to 1560, flush with the right
  // side: the margin is kept only at the chosen edge.
  return {static_cast<std::int32_t>(clamp_axis(x, work.left, work.right, size.width)),
          static_cast<std::int32_t>(clamp_axis(y, work.top, work.bottom, size.height))};
}

}  // namespace vorn::win32_flyout
