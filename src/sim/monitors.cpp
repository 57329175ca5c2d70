/*
 * Answers monitor queries from a fresh machine snapshot on every call, keeping nothing between
 * calls. The active monitors are first turned into handles with desktop rectangles; the point,
 * rectangle and window lookups then narrow down to one shared choice by overlap, with the caller's
 * flag deciding when nothing overlaps. Work areas come from the window table instead, by cutting
 * visible taskbars off the monitor's rectangle. An unreadable machine behaves like one without
 * monitors.
 */
#include "sim/monitors.h"

#include <algorithm>
#include <limits>

#include "sim/live_state.h"
#include "sim/window_placement.h"

namespace vorn::sim {
namespace {

using platform::SystemError;

// Handles start above 0, since 0 means no monitor.
constexpr Hmonitor kFirstMonitor = 0x10001;

struct Active {
  Hmonitor handle;
  Rect rect;
  bool primary;
  std::string device;
};

// The desktop's monitors; a handle stays with its monitor while it stays in the machine.
std::vector<Active> active() {
  std::vector<Active> monitors;
  const auto machine = read_machine_snapshot();
  if (!machine) return monitors;
  for (const Monitor* monitor : active_monitors(**machine)) {
    // The index is the position among all the machine's monitors, not just the active ones, so
    // switching one off doesn't renumber the others: the third monitor is 0x10003 even while the
    // second is inactive. This needs active_monitors to return pointers into that same vector.
    const auto index = static_cast<Hmonitor>(monitor - (*machine)->monitors.data());
    const Rect rect = desktop_rect(*monitor);
    // Primary is whichever monitor has its top left corner at the desktop's origin.
    monitors.push_back(
        {kFirstMonitor + index, rect, rect.left == 0 && rect.top == 0, monitor->gdi_device_name});
  }
  return monitors;
}

// Shared area in pixels; rectangles that only meet at an edge share 0.
std::int64_t overlap(const Rect& a, const Rect& b) {
  const std::int64_t width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// Squared distance between the rectangles, 0 when they touch or overlap.
std::int64_t distance(const Rect& a, const Rect& b) {
  // Right and bottom edges are exclusive, so the + 1 measures to the nearest pixel inside the
  // other rectangle: a.right 100 and b.left 150 give 51.
  const std::int64_t dx = std::max<std::int64_t>({0, b.left - a.right + 1, a.left - b.right + 1});
  const std::int64_t dy = std::max<std::int64_t>({0, b.top - a.bottom + 1, a.top - b.bottom + 1});
  return dx * dx + dy * dy;
}

// The largest overlap wins, and the first monitor listed wins a tie because the comparison is
// strict. The flag matters only when no monitor overlaps; a flag other than primary or nearest
// then gives 0.
Hmonitor pick(const Rect& rect, std::uint32_t flags) {
  const std::vector<Active> monitors = active();
  const Active* best = nullptr;
  std::int64_t best_overlap = 0;
  for (const Active& monitor : monitors)
    if (const auto area = overlap(rect, monitor.rect); area > best_overlap) {
      best = &monitor;
      best_overlap = area;
    }
  if (best != nullptr) return best->handle;
  if (flags == win32::kMonitorDefaultToPrimary)
    for (const Active& monitor : monitors)
      if (monitor.primary) return monitor.handle;
  if (flags == win32::kMonitorDefaultToNearest) {
    // Starting from the maximum lets the first monitor always qualify, so this branch finds none
    // only when the list is empty.
    std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
    for (const Active& monitor : monitors)
      if (const auto d = distance(rect, monitor.rect); d < nearest) {
        nearest = d;
        best = &monitor;
      }
    if (best != nullptr) return best->handle;
  }
  return 0;
}

// The taskbars are application desktop toolbars: each takes its edge of the monitor it lies on.
Rect work_area(const Rect& monitor) {
  Rect work = monitor;
  for (const WindowInfo& window : top_level_windows()) {
    if (window.class_name != "Shell_TrayWnd" && window.class_name != "Shell_SecondaryTrayWnd")
      continue;
    const Rect bar = window.rect;
    // The bar counts only if its overlap with the monitor equals its own area, that is, if it lies
    // wholly on it.
    if (!window.visible() ||
        overlap(bar, monitor) != std::int64_t{bar.right - bar.left} * (bar.bottom - bar.top))
      continue;
    // A bar takes an edge only if it spans the monitor's full width or height. On a 1920x1080
    // monitor at the origin, a bar at 0,1040,1920,1080 is across and reaches the bottom, so
    // work.bottom becomes 1040.
    const bool across = bar.left <= monitor.left && bar.right >= monitor.right;
    const bool down = bar.top <= monitor.top && bar.bottom >= monitor.bottom;
    if (across && bar.bottom >= monitor.bottom)
      work.bottom = std::min(work.bottom, bar.top);
    else if (across && bar.top <= monitor.top)
      work.top = std::max(work.top, bar.bottom);
    else if (down && bar.left <= monitor.left)
      work.left = std::max(work.left, bar.right);
    else if (down && bar.right >= monitor.right)
      work.right = std::min(work.right, bar.left);
  }
  return work;
}

}  // namespace

std::vector<Hmonitor> enum_display_monitors() {
  std::vector<Hmonitor> handles;
  for (const Active& monitor : active()) handles.push_back(monitor.handle);
  return handles;
}

Hmonitor monitor_from_point(std::int32_t x, std::int32_t y, std::uint32_t flags) {
  // One pixel wide and high, because an empty rectangle would overlap nothing.
  return pick({x, y, x + 1, y + 1}, flags);
}

Hmonitor monitor_from_rect(const Rect& rect, std::uint32_t flags) {
  // An empty rectangle still has a place: it counts as the point it starts at.
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return monitor_from_point(rect.left, rect.top, flags);
  return pick(rect, flags);
}

Hmonitor monitor_from_window(Hwnd window, std::uint32_t flags) {
  // Due requests go first, so that the rectangle read below already reflects them.
  apply_due_requests();
  const auto info = window_info(window);
  if (!info) return 0;
  // A minimized window belongs to the monitor it restores to.
  if (is_iconic(window))
    if (const auto state = window_state(window)) return monitor_from_rect(state->normal, flags);
  return monitor_from_rect(info->rect, flags);
}

std::expected<MonitorInfo, SystemError> get_monitor_info(Hmonitor handle) {
  // The list is built anew, so a handle obtained earlier fails once its monitor is no longer
  // active.
  for (const Active& monitor : active())
    if (monitor.handle == handle)
      return MonitorInfo{monitor.rect, work_area(monitor.rect), monitor.primary, monitor.device};
  return std::unexpected(SystemError::win32(win32::kErrorInvalidParameter));
}

int get_system_metrics(int index) {
  const std::vector<Active> monitors = active();
  if (index == win32::kSmCMonitors) return static_cast<int>(monitors.size());
  Rect bounds{};
  bool first = true;
  for (const Active& monitor : monitors) {
    // The primary monitor starts at 0,0, so its right and bottom edges are its width and height.
    if (index == win32::kSmCxScreen && monitor.primary) return monitor.rect.right;
    if (index == win32::kSmCyScreen && monitor.primary) return monitor.rect.bottom;
    // The first monitor replaces the zero rectangle, which would otherwise pull the origin into
    // the bounds. Monitors spanning 0 to 1920 and -1280 to 0 give left -1280 and width 3200.
    bounds = first ? monitor.rect
                   : Rect{std::min(bounds.left, monitor.rect.left),
                          std::min(bounds.top, monitor.rect.top),
                          std::max(bounds.right, monitor.rect.right),
                          std::max(bounds.bottom, monitor.rect.bottom)};
    first = false;
  }
  switch (index) {
    case win32::kSmXVirtualScreen: return bounds.left;
    case win32::kSmYVirtualScreen: return bounds.top;
    case win32::kSmCxVirtualScreen: return bounds.right - bounds.left;
    case win32::kSmCyVirtualScreen: return bounds.bottom - bounds.top;
    default: return 0;
  }
}

}  // namespace vorn::sim
