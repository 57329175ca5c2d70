#pragma once

// Bringing one window of another process to its goal (window_placement.cpp). The window reacts
// asynchronously, may change DPI on the way and may hang: every step checks that the handle
// still denotes the window, probes it with WM_NULL, acts through asynchronous calls only and
// polls on the injected clock until the goal holds or 1.5 s pass. Each step returns an error,
// gone (nullopt) or the last observation.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "window_migration/window_api.h"
#include "window_migration/window_observation.h"

namespace vorn::window_migration {

inline constexpr std::uint32_t kResponsivenessTimeoutMs = 1500;
inline constexpr std::chrono::milliseconds kSettleDeadline{1500};
inline constexpr std::chrono::milliseconds kSettlePoll{20};

// Moves `window` to `target` (screen coordinates) on `destination` and into `goal`. A window
// already meeting the goal costs one observation and nothing else.
Observed place_window(WindowApi& api, core::Clock& clock, const TrackedWindow& window,
                      const Rect& target, const MonitorInfo& destination, const WindowGoal& goal);

// The WM_NULL probe: an error only while the window is still the same window.
std::expected<void, std::string> check_window_responsive(WindowApi& api,
                                                         const TrackedWindow& window);
// SetWindowPos(SWP_ASYNCWINDOWPOS | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER): the
// Win32 error on failure.
std::expected<void, std::uint32_t> set_window_rect(WindowApi& api, Hwnd window, const Rect& rect);
Observed wait_for_goal(WindowApi& api, core::Clock& clock, const TrackedWindow& window,
                       const WindowGoal& goal, std::string_view step);
// SetWindowPlacement with WPF_ASYNCWINDOWPLACEMENT added, then the wait for `goal`.
Observed apply_window_placement(WindowApi& api, core::Clock& clock, const TrackedWindow& window,
                                const WindowPlacement& placement, const WindowGoal& goal,
                                std::string_view step);
// Takes a minimized or maximized window back to normal at `normal` (placement coordinates).
Observed restore_movable_window_state(WindowApi& api, core::Clock& clock,
                                      const TrackedWindow& window, const Rect& normal);
// Moves a normal window onto the monitor of `monitor_rect` and waits for its DPI there.
Observed move_normal_window(WindowApi& api, core::Clock& clock, const TrackedWindow& window,
                            const Rect& target, const Rect& monitor_rect);

}  // namespace vorn::window_migration
