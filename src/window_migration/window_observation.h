#pragma once

// What the migration knows of another process's windows, and where one must go:
// window_observation.cpp collects and observes them, window_goal.cpp holds the destinations,
// goals and rectangle arithmetic, window_log.cpp the renderings and the per-window log line.
// Every call goes through the WindowApi seam; nothing is kept between calls.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "window_migration/window_api.h"

namespace vorn::window_migration {

enum class WindowGoalState : std::uint8_t { Any = 0, Restored = 1, Normal = 2, Maximized = 3,
                                            Minimized = 4 };

struct WindowObservation {
  Rect outer;
  WindowPlacement placement;
  Hmonitor monitor = 0;
  std::uint32_t dpi = 0;
  bool iconic = false;
  bool zoomed = false;
  friend bool operator==(const WindowObservation&, const WindowObservation&) = default;
};

struct WindowGoal {
  WindowGoalState state = WindowGoalState::Any;
  std::optional<Rect> monitor;  // the window must lie on MonitorFromRect of it
  std::optional<std::uint32_t> dpi;
  std::optional<Rect> outer;
  std::optional<Rect> normal;  // in the placement's own coordinates
  std::optional<Point> position;
  std::optional<bool> restore_to_maximized;
  friend bool operator==(const WindowGoal&, const WindowGoal&) = default;
};

// How a window stood when it was collected.
struct SavedPlacement {
  Rect normal;  // screen coordinates
  Rect monitor_rect;
  WindowPlacement placement;
  WindowGoalState state = WindowGoalState::Normal;
  friend bool operator==(const SavedPlacement&, const SavedPlacement&) = default;
};

struct TrackedWindow {
  std::string class_name;
  std::optional<SavedPlacement> saved;
  Hwnd hwnd = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  bool tool_window = false;
  bool moved = false;
  friend bool operator==(const TrackedWindow&, const TrackedWindow&) = default;
};

// Two records denote the same window when all four are equal.
struct WindowKey {
  std::string class_name;
  Hwnd hwnd = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  static WindowKey of(const TrackedWindow& window);
  friend auto operator<=>(const WindowKey&, const WindowKey&) = default;
};

// A result that may be gone: nullopt when the handle no longer denotes the window.
using Observed = std::expected<std::optional<WindowObservation>, std::string>;

// " (pid <pid>, class <class>)", the end of every per-window error.
std::string window_suffix(const TrackedWindow& window);
// The system's text for a Win32 error code.
std::string system_error_text(std::uint32_t code);

// The visible application windows of other processes on `monitor`, front to back.
std::expected<std::vector<TrackedWindow>, std::string> enumerate_monitor_windows(
    WindowApi& api, Hmonitor monitor, bool include_minimized);
bool is_same_window(WindowApi& api, const TrackedWindow& window);
Observed observe_window(WindowApi& api, const TrackedWindow& window);
// How the window stands now, on the monitor it was collected on (its tool_window flag chooses
// the placement's coordinates).
std::expected<SavedPlacement, std::string> saved_placement(const TrackedWindow& window,
                                                           const WindowObservation& observation,
                                                           const MonitorInfo& monitor);

// ---- window_goal.cpp

using ReadDisplays = std::function<std::expected<display::DisplayList, display::DisplayReadError>()>;
// The monitor for a rectangle, else the primary display's (`read_displays` without details).
std::expected<MonitorInfo, std::string> default_window_target(WindowApi& api, const Rect& rect,
                                                              const ReadDisplays& read_displays);
// The DPI the window will have on the monitor of `monitor_rect`.
std::expected<std::uint32_t, std::string> destination_dpi(WindowApi& api,
                                                          const TrackedWindow& window,
                                                          const Rect& monitor_rect);
// The rectangle for window `index` of `count` sent to `destination` (screen coordinates).
Rect target_rect_for_window(const TrackedWindow& window, const MonitorInfo& destination,
                            std::uint32_t index, std::uint32_t count);
std::expected<WindowGoal, std::string> goal_for_window(WindowApi& api, const TrackedWindow& window,
                                                       const Rect& target,
                                                       const MonitorInfo& destination);
// A goal of a state, with the monitor and DPI it needs and nothing else.
WindowGoal state_goal(WindowGoalState state, std::optional<Rect> monitor = std::nullopt,
                      std::optional<std::uint32_t> dpi = std::nullopt);
bool goal_satisfied(const WindowGoal& goal, const WindowObservation& observation,
                    bool check_monitor, Hmonitor expected_monitor);

std::expected<Rect, std::string> offset_rect(const Rect& rect, std::int32_t dx, std::int32_t dy);
std::expected<Rect, std::string> screen_to_workspace(const TrackedWindow& window, const Rect& rect,
                                                     const MonitorInfo& monitor);
std::expected<Rect, std::string> workspace_to_screen(const TrackedWindow& window, const Rect& rect,
                                                     const MonitorInfo& monitor);

// ---- window_log.cpp

std::string render_hwnd(Hwnd window);
std::string render_hmonitor(Hmonitor monitor);
std::string render(const Rect& rect);
std::string render(const Point& point);
std::string render(const WindowPlacement& placement);
std::string render(WindowGoalState state);
std::string render(const WindowObservation& observation);
std::string render(const WindowGoal& goal);
std::string render(const Observed& result);
// Observes the window and writes the Debug record "pid=… hwnd=… class=… target=… moved=…
// actual=…" of module "windows".
void log_window_state(WindowApi& api, std::string_view stage, const TrackedWindow& window,
                      const std::optional<Rect>& target);

}  // namespace vorn::window_migration
