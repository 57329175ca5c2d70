/*
 * Collects the windows of other processes that lie on one monitor and records how each one stands.
 * enumerate_monitor_windows passes each handle through is_candidate, observes those that remain
 * and turns the observation into a SavedPlacement. A window that fails the filter or vanishes
 * midway is skipped, while a failed read ends the enumeration with an error instead of a partial
 * list. Windows reuses handles, so identity also rests on process, thread and class, which
 * is_same_window compares again around reads.
 */
#include "window_migration/window_observation.h"

#include <array>

#include "core/utf.h"
#include "platform/system_error.h"

namespace vorn::window_migration {
namespace {

constexpr std::array<std::string_view, 4> kShellClasses = {"Shell_SecondaryTrayWnd",
                                                           "Shell_TrayWnd", "Progman", "WorkerW"};

// An unreadable name is nullopt, which equals no string, not even an empty one. is_candidate
// stores it as empty, so is_same_window later fails for such a window while its name stays
// unreadable.
std::optional<std::string> class_name_of(WindowApi& api, Hwnd window) {
  std::u16string units;
  if (api.get_class_name(window, units) == 0) return std::nullopt;
  return core::utf16_to_utf8(units);
}

// The enumeration callback's tests 1 to 8, in their order: whether the window is a candidate.
// What every window of one enumeration is tested against; the desktop and shell windows are
// asked for once, not for every window.
struct Scan {
  Hmonitor monitor;
  std::uint32_t own_pid;
  Hwnd desktop;
  Hwnd shell;
  bool include_minimized;
};

// Writes the ids, class and style out as the tests proceed, so after false they may be only partly
// filled. On true they identify the window well enough for observe_window.
bool is_candidate(WindowApi& api, Hwnd window, const Scan& scan, std::uint32_t& thread_id,
                  std::uint32_t& process_id, std::string& class_name, std::uint32_t& ex_style) {
  if (!api.is_window_visible(window)) return false;
  if (window == scan.desktop || window == scan.shell) return false;
  process_id = 0;
  thread_id = api.get_window_thread_process_id(window, process_id);
  if (thread_id == 0 || process_id == scan.own_pid) return false;
  // With the default-to-null flag a window on no monitor yields 0 rather than the nearest monitor,
  // so it is not mistaken for one on the target.
  if (api.monitor_from_window(window, win32::kMonitorDefaultToNull) != scan.monitor) return false;
  if (!scan.include_minimized && api.is_iconic(window)) return false;
  class_name = class_name_of(api, window).value_or(std::string{});
  for (std::string_view shell : kShellClasses)
    if (class_name == shell) return false;
  // A cloaked window still reports itself visible though nothing is drawn, as on another virtual
  // desktop. If the query fails, the window counts as not cloaked.
  std::uint32_t cloaked = 0;
  if (api.dwm_get_cloaked(window, cloaked) >= 0 && cloaked != 0) return false;
  ex_style = static_cast<std::uint32_t>(api.get_window_long_ptr(window, win32::kGwlExStyle));
  const bool hidden_from_taskbar =
      (ex_style & (win32::kWsExToolWindow | win32::kWsExNoActivate)) != 0;
  // The app-window style outweighs the other two: a tool window that also carries it is kept,
  // while a no-activate window without it is dropped.
  return !hidden_from_taskbar || (ex_style & win32::kWsExAppWindow) != 0;
}

}  // namespace

WindowKey WindowKey::of(const TrackedWindow& window) {
  return {window.class_name, window.hwnd, window.process_id, window.thread_id};
}

std::string window_suffix(const TrackedWindow& window) {
  return " (pid " + std::to_string(window.process_id) + ", class " + window.class_name + ")";
}

std::string system_error_text(std::uint32_t code) {
  return platform::SystemError::win32(code).to_display();
}

std::expected<std::vector<TrackedWindow>, std::string> enumerate_monitor_windows(
    WindowApi& api, Hmonitor monitor, bool include_minimized) {
  const Scan scan{monitor, api.get_current_process_id(), api.get_desktop_window(),
                  api.get_shell_window(), include_minimized};
  std::vector<TrackedWindow> windows;
  std::optional<std::string> error;
  // Returning true moves on to the next window; false stops the enumeration and is used only after
  // error has been set.
  const auto visit = [&](Hwnd hwnd) -> bool {
    TrackedWindow window;
    std::uint32_t ex_style = 0;
    if (!is_candidate(api, hwnd, scan, window.thread_id, window.process_id, window.class_name,
                      ex_style))
      return true;
    Rect rect;
    if (!api.get_window_rect(hwnd, rect)) {
      // A failure with code 0 is not reported: the rectangle becomes empty and the check below
      // skips the window.
      if (const std::uint32_t code = api.last_error(); code != 0) {
        error = "GetWindowRect failed for pid " + std::to_string(window.process_id) + " class " +
                window.class_name + ": " + system_error_text(code);
        return false;
      }
      rect = {};
    }
    if (is_empty(rect)) return true;
    window.hwnd = hwnd;
    window.tool_window = (ex_style & win32::kWsExToolWindow) != 0;
    MonitorInfo info;
    if (!api.get_monitor_info(monitor, info)) {
      error = "capture window work area: " + system_error_text(api.last_error()) +
              window_suffix(window);
      return false;
    }
    Observed observed = observe_window(api, window);
    if (!observed) {
      error = std::move(observed.error());
      return false;
    }
    if (!observed->has_value()) return true;
    auto saved = saved_placement(window, **observed, info);
    if (!saved) {
      error = std::move(saved.error());
      return false;
    }
    window.saved = std::move(*saved);
    windows.push_back(std::move(window));
    return true;
  };
  const bool completed = api.enum_windows(visit);
  // Checked before completed, because a visit that returns false also makes the enumeration report
  // failure; the window's own message must win.
  if (error) return std::unexpected(std::move(*error));
  if (!completed) {
    if (const std::uint32_t code = api.last_error(); code != 0)
      return std::unexpected("EnumWindows failed: " + system_error_text(code));
  }
  return windows;
}

bool is_same_window(WindowApi& api, const TrackedWindow& window) {
  if (!api.is_window(window.hwnd)) return false;
  std::uint32_t process_id = 0;
  const std::uint32_t thread_id = api.get_window_thread_process_id(window.hwnd, process_id);
  if (thread_id != window.thread_id || process_id != window.process_id) return false;
  return class_name_of(api, window.hwnd) == window.class_name;
}

// Identity is checked before and after the reads, since the window can close between any two
// calls. Errors are held back in a variable until the second check, so a closing window yields
// nullopt and not a failure.
Observed observe_window(WindowApi& api, const TrackedWindow& window) {
  if (!is_same_window(api, window)) return std::nullopt;
  WindowObservation o;
  std::optional<std::string> error;
  if (!api.get_window_rect(window.hwnd, o.outer)) {
    error = "GetWindowRect failed: " + system_error_text(api.last_error()) + window_suffix(window);
  } else {
    // GetWindowPlacement requires the length to be set before the call.
    o.placement.length = 44;
    if (!api.get_window_placement(window.hwnd, o.placement))
      error = "GetWindowPlacement failed: " + system_error_text(api.last_error()) +
              window_suffix(window);
  }
  if (!error) {
    o.monitor = api.monitor_from_window(window.hwnd, win32::kMonitorDefaultToNull);
    o.dpi = api.get_dpi_for_window(window.hwnd);
    o.iconic = api.is_iconic(window.hwnd);
    o.zoomed = api.is_zoomed(window.hwnd);
  }
  // A window closed while it was read is gone, whatever the reads said.
  if (!is_same_window(api, window)) return std::nullopt;
  if (error) return std::unexpected(std::move(*error));
  return o;
}

std::expected<SavedPlacement, std::string> saved_placement(const TrackedWindow& window,
                                                           const WindowObservation& observation,
                                                           const MonitorInfo& monitor) {
  SavedPlacement saved;
  // Minimized is tested first, so a window reporting both states is saved as minimized.
  saved.state = observation.iconic   ? WindowGoalState::Minimized
                : observation.zoomed ? WindowGoalState::Maximized
                                     : WindowGoalState::Normal;
  saved.monitor_rect = monitor.monitor;
  saved.placement = observation.placement;
  // The outer rectangle of a normal window is already in screen coordinates. For a minimized or
  // maximized one it says nothing of the size it restores to, so the placement's normal position
  // is converted instead.
  if (saved.state == WindowGoalState::Normal) {
    saved.normal = observation.outer;
  } else {
    auto normal = workspace_to_screen(window, observation.placement.normal_position, monitor);
    if (!normal) return std::unexpected(std::move(normal.error()));
    saved.normal = *normal;
  }
  return saved;
}

}  // namespace vorn::window_migration
