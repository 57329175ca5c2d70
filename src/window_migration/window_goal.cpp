/*
 * Works out where a moved window should go and decides whether an observed window got there.
 * default_window_target picks the destination monitor, target_rect_for_window chooses a screen
 * rectangle on it, and goal_for_window turns both into a WindowGoal. goal_satisfied later compares
 * that goal with an observation and skips each optional field that is unset. Positions exist in
 * two systems, screen and workspace, and the conversions between them report overflow as an error
 * instead of wrapping.
 */
#include <algorithm>
#include <limits>

#include "window_migration/window_observation.h"

namespace vorn::window_migration {
namespace {

// Adds in 64 bits and narrows only when the sum fits, so 2147483647 plus 1 gives nullopt. The
// delta is 64-bit because the difference of two 32-bit coordinates may itself not fit in 32 bits.
std::optional<std::int32_t> add32(std::int32_t value, std::int64_t delta) {
  const std::int64_t sum = std::int64_t{value} + delta;
  if (sum < std::numeric_limits<std::int32_t>::min() ||
      sum > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(sum);
}

// Moves all four edges by the same amounts, so the size is kept. The first edge that leaves the
// 32-bit range fails the whole call, and no partly shifted rectangle gets out.
std::expected<Rect, std::string> offset_by(const Rect& rect, std::int64_t dx, std::int64_t dy) {
  const auto left = add32(rect.left, dx);
  if (!left) return std::unexpected("window rectangle left coordinate overflowed");
  const auto top = add32(rect.top, dy);
  if (!top) return std::unexpected("window rectangle top coordinate overflowed");
  const auto right = add32(rect.right, dx);
  if (!right) return std::unexpected("window rectangle right coordinate overflowed");
  const auto bottom = add32(rect.bottom, dy);
  if (!bottom) return std::unexpected("window rectangle bottom coordinate overflowed");
  return Rect{*left, *top, *right, *bottom};
}

// Workspace to screen adds this; screen to workspace subtracts it.
std::int64_t work_dx(const MonitorInfo& m) { return std::int64_t{m.work.left} - m.monitor.left; }
std::int64_t work_dy(const MonitorInfo& m) { return std::int64_t{m.work.top} - m.monitor.top; }

// Edges that touch count as inside, so a rectangle contains itself.
bool contains(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Maps v linearly from one span to another: 480 in 0..1920 mapped to 1920..4480 gives 480 * 2560 /
// 1920 = 640, hence 2560. The source span must not be zero, as it is the divisor. Multiplying
// before dividing keeps the precision, and the 64-bit operands leave room for the product.
std::int32_t map_edge(std::int32_t v, std::int32_t from_lo, std::int32_t from_hi,
                      std::int32_t to_lo, std::int32_t to_hi) {
  const std::int64_t scaled = (std::int64_t{v} - from_lo) * (std::int64_t{to_hi} - to_lo) /
                              (std::int64_t{from_hi} - from_lo);
  return static_cast<std::int32_t>(to_lo + scaled);
}

// Switches the calling thread's DPI awareness context and puts the previous one back.
class ThreadDpiContext {
 public:
  ThreadDpiContext(WindowApi& api, DpiAwarenessContext context)
      : api_(api), previous_(api.set_thread_dpi_awareness_context(context)) {}
  ~ThreadDpiContext() {
    // Zero means the switch failed, so there is no earlier context to put back.
    if (previous_ != 0) api_.set_thread_dpi_awareness_context(previous_);
  }
  // A copy would restore the previous context a second time, possibly after someone else had
  // changed it.
  ThreadDpiContext(const ThreadDpiContext&) = delete;
  ThreadDpiContext& operator=(const ThreadDpiContext&) = delete;

 private:
  WindowApi& api_;
  DpiAwarenessContext previous_;
};

}  // namespace

std::expected<Rect, std::string> offset_rect(const Rect& rect, std::int32_t dx, std::int32_t dy) {
  return offset_by(rect, dx, dy);
}

// Workspace coordinates start at the work area, not at the monitor edge. With a 40 pixel bar along
// the top, work_dy is 40 and a screen top of 100 becomes 60. Tool windows use screen coordinates
// in their placement, so their rectangle passes through unchanged.
std::expected<Rect, std::string> screen_to_workspace(const TrackedWindow& window, const Rect& rect,
                                                     const MonitorInfo& monitor) {
  if (window.tool_window) return rect;
  return offset_by(rect, -work_dx(monitor), -work_dy(monitor));
}

std::expected<Rect, std::string> workspace_to_screen(const TrackedWindow& window, const Rect& rect,
                                                     const MonitorInfo& monitor) {
  if (window.tool_window) return rect;
  return offset_by(rect, work_dx(monitor), work_dy(monitor));
}

// Finds the monitor under rect and falls back to the primary display when there is none. The
// display list is read only for that fallback, so a failing read does not matter while rect is
// still attached.
std::expected<MonitorInfo, std::string> default_window_target(WindowApi& api, const Rect& rect,
                                                              const ReadDisplays& read_displays) {
  Hmonitor monitor = api.monitor_from_rect(rect, win32::kMonitorDefaultToNull);
  if (monitor == 0) {
    auto displays = read_displays();
    if (!displays) return std::unexpected(displays.error().message());
    const auto primary = std::ranges::find_if(*displays, &display::Display::primary);
    if (primary == displays->end())
      return std::unexpected("default target and primary display are unavailable");
    monitor = api.monitor_from_rect(primary->rect, win32::kMonitorDefaultToNull);
    if (monitor == 0)
      return std::unexpected(std::string("primary window target") +
                             " rectangle is not attached to a monitor");
  }
  MonitorInfo info;
  if (!api.get_monitor_info(monitor, info))
    return std::unexpected("query default window work area: " +
                           system_error_text(api.last_error()));
  return info;
}

// A window that is not per-monitor aware keeps its own DPI wherever it goes, so that value is
// returned directly. For a per-monitor aware window the destination's DPI is measured by creating
// a tiny window there and asking for its DPI.
std::expected<std::uint32_t, std::string> destination_dpi(WindowApi& api,
                                                          const TrackedWindow& window,
                                                          const Rect& monitor_rect) {
  const int awareness = api.get_awareness_from_dpi_awareness_context(
      api.get_window_dpi_awareness_context(window.hwnd));
  if (awareness != win32::kDpiAwarenessPerMonitorAware) return api.get_dpi_for_window(window.hwnd);

  Hwnd probe = 0;
  std::uint32_t error = 0;
  {
    // The probe must be created in a per-monitor aware context. Otherwise its DPI would reflect
    // the calling thread's awareness instead of the monitor it sits on.
    ThreadDpiContext context(api, win32::kDpiAwarenessContextPerMonitorAwareV2);
    // Halving the span and adding it to the left edge finds the centre without summing two large
    // coordinates. The centre keeps the probe clear of neighbouring monitors.
    const std::int32_t x = monitor_rect.left + (monitor_rect.right - monitor_rect.left) / 2;
    const std::int32_t y = monitor_rect.top + (monitor_rect.bottom - monitor_rect.top) / 2;
    // The style lacks the visible flag, so the probe never shows. The extended styles keep it from
    // taking activation and off the taskbar.
    probe = api.create_window_ex(win32::kWsExNoActivate | win32::kWsExToolWindow, u"STATIC", u"",
                                 win32::kWsPopup, x, y, 1, 1);
    // Read the error inside this scope: the destructor of context makes another API call, which
    // could overwrite it.
    if (probe == 0) error = api.last_error();
  }
  if (probe == 0)
    return std::unexpected("query destination DPI: " + system_error_text(error) +
                           window_suffix(window));
  const std::uint32_t dpi = api.get_dpi_for_window(probe);
  // A probe that cannot be destroyed fails the call even though its DPI was already read.
  if (!api.destroy_window(probe))
    return std::unexpected("release DPI probe: " + system_error_text(api.last_error()) +
                           window_suffix(window));
  if (dpi == 0) return std::unexpected("destination DPI is unavailable" + window_suffix(window));
  return dpi;
}

// Prefers the saved normal rectangle, scaled from its old monitor to the new one. Without a usable
// one the window gets three quarters of the work area, centred, and several windows are staggered
// diagonally. The index must be below count, or the offset would exceed the stagger's extent.
Rect target_rect_for_window(const TrackedWindow& window, const MonitorInfo& destination,
                            std::uint32_t index, std::uint32_t count) {
  const Rect& m = destination.monitor;
  // The saved rectangle must lie wholly within its saved monitor, so the scaled edges stay within
  // the destination. The emptiness checks also keep map_edge from dividing by zero.
  if (window.saved && !is_empty(window.saved->normal) && !is_empty(window.saved->monitor_rect) &&
      contains(window.saved->monitor_rect, window.saved->normal)) {
    const Rect& n = window.saved->normal;
    const Rect& s = window.saved->monitor_rect;
    const Rect mapped{map_edge(n.left, s.left, s.right, m.left, m.right),
                      map_edge(n.top, s.top, s.bottom, m.top, m.bottom),
                      map_edge(n.right, s.left, s.right, m.left, m.right),
                      map_edge(n.bottom, s.top, s.bottom, m.top, m.bottom)};
    // Scaling down can round a thin window to nothing, in which case the default layout below is
    // used.
    if (!is_empty(mapped)) return mapped;
  }
  const Rect& work = destination.work;
  const std::int32_t width = work.right - work.left;
  const std::int32_t height = work.bottom - work.top;
  const std::int32_t w = 3 * width / 4;
  const std::int32_t h = 3 * height / 4;
  const std::int32_t fx = width - w;
  const std::int32_t fy = height - h;
  Rect r;
  if (count <= 1) {
    r.left = work.left + fx / 2;
    r.top = work.top + fy / 2;
  } else {
    // Steps are 32 pixels until the free space runs out, then they shrink. A 1920x1040 work area
    // gives a 1440x780 window with 480 and 260 free. Three windows have extent 64, offsets 0, 32
    // and 64, and lefts 208, 240 and 272. Twenty windows would want 608, so the extent is capped
    // at 260 and the last one ends exactly at the bottom edge.
    const std::int64_t extent =
        std::min<std::int64_t>({fx, fy, std::int64_t{32} * (std::int64_t{count} - 1)});
    const auto offset = static_cast<std::int32_t>(static_cast<std::uint64_t>(extent) * index /
                                                  (std::uint64_t{count} - 1));
    const auto e = static_cast<std::int32_t>(extent);
    r.left = work.left + (fx - e) / 2 + offset;
    r.top = work.top + (fy - e) / 2 + offset;
  }
  r.right = r.left + w;
  r.bottom = r.top + h;
  return r;
}

// Builds the conditions place_window must reach. A window with no saved state is treated as
// Normal.
std::expected<WindowGoal, std::string> goal_for_window(WindowApi& api, const TrackedWindow& window,
                                                       const Rect& target,
                                                       const MonitorInfo& destination) {
  const WindowGoalState state = window.saved ? window.saved->state : WindowGoalState::Normal;
  WindowGoal goal;
  goal.state = state;
  goal.monitor = destination.monitor;
  // A minimized window gets no DPI goal, so goal_satisfied does not compare its DPI.
  if (state != WindowGoalState::Minimized) {
    auto dpi = destination_dpi(api, window, destination.monitor);
    if (!dpi) return std::unexpected(std::move(dpi.error()));
    goal.dpi = *dpi;
  }
  if (state == WindowGoalState::Normal) {
    // Only the top-left corner is required here, so a window that ends up with a different size
    // still meets the goal.
    goal.position = Point{target.left, target.top};
    return goal;
  }
  // The normal rectangle of a window placement is in workspace coordinates, so the screen target
  // is converted before it is stored for comparison.
  auto normal = screen_to_workspace(window, target, destination);
  if (!normal) return std::unexpected(std::move(normal.error()));
  goal.normal = *normal;
  if (state == WindowGoalState::Minimized)
    goal.restore_to_maximized =
        (window.saved->placement.flags & win32::kWpfRestoreToMaximized) != 0;
  return goal;
}

// Leaves outer, normal, position and restore_to_maximized unset, so goal_satisfied ignores them.
WindowGoal state_goal(WindowGoalState state, std::optional<Rect> monitor,
                      std::optional<std::uint32_t> dpi) {
  WindowGoal goal;
  goal.state = state;
  goal.monitor = monitor;
  goal.dpi = dpi;
  return goal;
}

// Each check can only reject. goal.monitor is not compared here: the monitor is checked by handle,
// on request, and an expected handle of zero then fails.
bool goal_satisfied(const WindowGoal& goal, const WindowObservation& o, bool check_monitor,
                    Hmonitor expected_monitor) {
  const bool placed = !is_empty(o.outer) && o.monitor != 0;
  switch (goal.state) {
    case WindowGoalState::Any: break;
    case WindowGoalState::Restored:
      if (o.iconic || o.zoomed) return false;
      break;
    case WindowGoalState::Normal:
      if (o.iconic || o.zoomed || !placed) return false;
      break;
    case WindowGoalState::Maximized:
      if (o.iconic || !o.zoomed || !placed) return false;
      break;
    case WindowGoalState::Minimized:
      if (!o.iconic) return false;
      break;
  }
  if (check_monitor && (expected_monitor == 0 || expected_monitor != o.monitor)) return false;
  if (goal.dpi && *goal.dpi != o.dpi) return false;
  if (goal.outer && *goal.outer != o.outer) return false;
  if (goal.position && *goal.position != Point{o.outer.left, o.outer.top}) return false;
  if (goal.normal) {
    const Rect& p = o.placement.normal_position;
    const Rect& n = *goal.normal;
    switch (goal.state) {
      case WindowGoalState::Minimized: {
        // A minimized window's stored rectangle may be shifted by one pixel per axis but must keep
        // its size. For a goal of 100..900, 101..901 passes, while 101..900 fails because the two
        // edges moved by different amounts.
        const std::int64_t dx = std::int64_t{p.left} - n.left;
        const std::int64_t dy = std::int64_t{p.top} - n.top;
        if (is_empty(p) || dx < -1 || dx > 1 || dy < -1 || dy > 1 ||
            std::int64_t{p.right} - n.right != dx || std::int64_t{p.bottom} - n.bottom != dy)
          return false;
        break;
      }
      case WindowGoalState::Maximized:
        // While maximized, the stored rectangle just has to exist; its exact value is not
        // compared.
        if (is_empty(p)) return false;
        break;
      default:
        if (p != n) return false;
    }
  }
  if (goal.restore_to_maximized &&
      *goal.restore_to_maximized != ((o.placement.flags & win32::kWpfRestoreToMaximized) != 0))
    return false;
  return true;
}

}  // namespace vorn::window_migration
