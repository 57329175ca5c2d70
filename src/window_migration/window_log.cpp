/*
 * Turns window handles, rectangles, placements, goals and observations into text for debug logs.
 * The larger render overloads are built from the smaller ones, and optional values appear as None
 * or Some(...). log_window_state joins these pieces into one event describing a window and its
 * current state.
 */
#include <cstdio>

#include "diagnostics/logger.h"
#include "window_migration/window_observation.h"

namespace vorn::window_migration {
namespace {

// Sixteen hex digits and the terminator are the most a 64-bit value needs, so the 24-byte buffer
// cannot truncate it.
std::string handle(const char* type, std::uint64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(value));
  return std::string(type) + "(0x" + digits + ")";
}

std::string boolean(bool value) { return value ? "true" : "false"; }

template <typename T>
std::string optional(const std::optional<T>& value) {
  if (!value) return "None";
  // bool is an integral type too, so it has to be tested first; otherwise true would print as 1.
  if constexpr (std::is_same_v<T, bool>)
    return "Some(" + boolean(*value) + ")";
  else if constexpr (std::is_integral_v<T>)
    return "Some(" + std::to_string(*value) + ")";
  else
    return "Some(" + render(*value) + ")";
}

}  // namespace

std::string render_hwnd(Hwnd window) { return handle("HWND", window); }
std::string render_hmonitor(Hmonitor monitor) { return handle("HMONITOR", monitor); }

std::string render(const Rect& r) {
  return "RECT { left: " + std::to_string(r.left) + ", top: " + std::to_string(r.top) +
         ", right: " + std::to_string(r.right) + ", bottom: " + std::to_string(r.bottom) + " }";
}

std::string render(const Point& p) {
  return "POINT { x: " + std::to_string(p.x) + ", y: " + std::to_string(p.y) + " }";
}

// Labels follow the Win32 structure's field names, and flags and showCmd stay as raw numbers.
std::string render(const WindowPlacement& p) {
  return "WINDOWPLACEMENT { length: " + std::to_string(p.length) +
         ", flags: WINDOWPLACEMENT_FLAGS(" + std::to_string(p.flags) +
         "), showCmd: " + std::to_string(p.show_cmd) + ", ptMinPosition: " +
         render(p.min_position) + ", ptMaxPosition: " + render(p.max_position) +
         ", rcNormalPosition: " + render(p.normal_position) + " }";
}

std::string render(WindowGoalState state) {
  switch (state) {
    case WindowGoalState::Any: return "Any";
    case WindowGoalState::Restored: return "Restored";
    case WindowGoalState::Normal: return "Normal";
    case WindowGoalState::Maximized: return "Maximized";
    case WindowGoalState::Minimized: return "Minimized";
  }
  // Reached only by a value outside the enumerators, which is then printed as its number.
  return std::to_string(static_cast<int>(state));
}

std::string render(const WindowObservation& o) {
  return "WindowObservation { outer: " + render(o.outer) + ", placement: " + render(o.placement) +
         ", monitor: " + render_hmonitor(o.monitor) + ", dpi: " + std::to_string(o.dpi) +
         ", iconic: " + boolean(o.iconic) + ", zoomed: " + boolean(o.zoomed) + " }";
}

std::string render(const WindowGoal& g) {
  return "WindowGoal { state: " + render(g.state) + ", monitor: " + optional(g.monitor) +
         ", dpi: " + optional(g.dpi) + ", outer: " + optional(g.outer) +
         ", normal: " + optional(g.normal) + ", position: " + optional(g.position) +
         ", restore_to_maximized: " + optional(g.restore_to_maximized) + " }";
}

// Keeps three outcomes apart: Err with the message, Ok(None) when there was no observation, and
// Ok(Some(...)) with its contents. The error text is inserted without escaping quotes.
std::string render(const Observed& result) {
  if (!result) return "Err(\"" + result.error() + "\")";
  return "Ok(" + optional(*result) + ")";
}

// Observes the window afresh at the time of the call, so "actual" shows its state at this stage
// and not a remembered one. A failed observation is written into the message as Err, so logging
// never fails the caller's work.
void log_window_state(WindowApi& api, std::string_view stage, const TrackedWindow& window,
                      const std::optional<Rect>& target) {
  std::string message = "pid=" + std::to_string(window.process_id) +
                        " hwnd=" + render_hwnd(window.hwnd) + " class=" + window.class_name +
                        " target=" + optional(target) + " moved=" + boolean(window.moved) +
                        " actual=" + render(observe_window(api, window));
  diagnostics::log_event(diagnostics::Level::Debug, "windows", stage, std::nullopt,
                         std::move(message));
}

}  // namespace vorn::window_migration
