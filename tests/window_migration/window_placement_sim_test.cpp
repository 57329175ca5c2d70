/*
 * Drives the placement code against a simulated desktop whose windows are opened and changed from
 * outside by a command line tool. Each test opens its windows through simctl, collects them as
 * TrackedWindow values with enumerate_monitor_windows, and then probes, places or observes them
 * through the system window API. The fixture's ScopedRoot sets up the machine that both sides work
 * on, so it has to exist before the first command. Results are read back through observe_window or
 * from the tool's own listing. Time is real here, so a hung window costs its full timeout.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/clock.h"
#include "sim/machine.h"
#include "sim/monitors.h"
#include "sim/windows.h"
#include "support/scoped_root.h"
#include "window_migration/window_observation.h"
#include "window_migration/window_placement.h"

namespace vorn::window_migration {
namespace {

// Stderr is joined to stdout, so an error message ends up in the returned text. That is why
// commands which are silent on success, such as window state or window unhang, are compared with
// an empty string, while window open answers with some text.
std::string simctl(const std::string& args) {
  std::string out;
  FILE* pipe = ::popen((VORN_SIMCTL " " + args + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  // A line longer than 511 characters arrives in several pieces, which the loop simply joins
  // again.
  std::array<char, 512> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  ::pclose(pipe);
  return out;
}

// The default machine: the desk display (96 DPI) at the origin, the laptop (192 DPI) right of it.
class SimulatedPlacement : public ::testing::Test {
 protected:
  // The 10 by 10 probe rectangle lies near the top of the desktop, so x alone picks the display:
  // 100 falls on the desk display and 3000 on the laptop. Where no display covers it, the result
  // is null and not the nearest display.
  Hmonitor monitor_at(std::int32_t x) {
    return api.monitor_from_rect({x, 10, x + 10, 20}, win32::kMonitorDefaultToNull);
  }
  MonitorInfo info(Hmonitor monitor) {
    MonitorInfo out;
    EXPECT_TRUE(api.get_monitor_info(monitor, out));
    return out;
  }
  // The trailing space in the search keeps a handle from matching a longer one that begins with
  // the same digits. If the window isn't listed, the whole listing comes back, so the failed
  // comparison shows what was there.
  std::string line_of(const std::string& name) {
    const std::string listing = simctl("windows");
    const std::string handle = sim::handle_text(sim::resolve_window(name));
    const auto at = listing.find(handle + " ");
    if (at == std::string::npos) return listing;
    return listing.substr(at, listing.find('\n', at) - at);
  }
  // Expects exactly one window on the monitor, so it suits tests that have opened a single one.
  // The checks are EXPECT because a function that returns a value can't use ASSERT; on failure the
  // caller goes on with an empty TrackedWindow.
  TrackedWindow collected(Hmonitor monitor, bool include_minimized = false) {
    auto windows = enumerate_monitor_windows(api, monitor, include_minimized);
    EXPECT_TRUE(windows.has_value()) << windows.error();
    EXPECT_EQ(windows.value_or(std::vector<TrackedWindow>{}).size(), 1u);
    return windows && !windows->empty() ? windows->front() : TrackedWindow{};
  }

  // Members are initialized in declaration order, so the simulated machine is in place before the
  // API and the clock are fetched, and it is torn down last.
  test::ScopedRoot root{sim::default_machine()};
  WindowApi& api = system_window_api();
  core::Clock& clock = core::steady_clock();
};

TEST_F(SimulatedPlacement, MaximizedPerMonitorWindowMovesFromTheLaptopToTheDeskDisplay) {
  ASSERT_NE(simctl("window open editor --monitor laptop --state maximized "
                   "--normal 2860 200 4460 1400 --dpi-awareness per-monitor --delay-ms 30"),
            "");
  const Hmonitor desk = monitor_at(100), laptop = monitor_at(3000);
  const TrackedWindow window = collected(laptop);
  // The laptop runs at 192 DPI and the desk display at 96, so the move below also has to carry the
  // window across a DPI change.
  ASSERT_EQ(window.saved->state, WindowGoalState::Maximized);
  EXPECT_EQ(observe_window(api, window).value()->dpi, 192u);

  const MonitorInfo destination = info(desk);
  const Rect target = target_rect_for_window(window, destination, 0, 1);
  const WindowGoal goal = goal_for_window(api, window, target, destination).value();
  EXPECT_EQ(goal.dpi, 96u);
  auto placed = place_window(api, clock, window, target, destination, goal);
  ASSERT_TRUE(placed.has_value()) << placed.error();
  ASSERT_TRUE(placed->has_value());
  EXPECT_TRUE((*placed)->zoomed);
  EXPECT_EQ((*placed)->monitor, desk);
  EXPECT_EQ((*placed)->dpi, 96u);
  // The listing shows both rectangles of a maximized window: rect is the desk work area, 2560 by
  // 1392, while normal is the target it will return to when restored. Cutting at "rect=" drops the
  // handle, which differs between runs.
  EXPECT_EQ(line_of("editor").substr(line_of("editor").find("rect=")),
            "rect=(0,0)-(2560,1392) visible state=maximized normal=(" +
                std::to_string(target.left) + "," + std::to_string(target.top) + ")-(" +
                std::to_string(target.right) + "," + std::to_string(target.bottom) +
                ") dpi=96 awareness=per-monitor");
}

TEST_F(SimulatedPlacement, HungWindowFailsTheProbeAndAppliesNothingUntilItRecovers) {
  ASSERT_NE(simctl("window open stuck --rect 100 100 900 700 --hung"), "");
  const TrackedWindow window = collected(monitor_at(100));
  const auto started = std::chrono::steady_clock::now();
  // The probe waits on the real clock, so the test takes at least 1.5 seconds.
  auto probe = check_window_responsive(api, window);
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(probe.has_value());
  EXPECT_EQ(probe.error(), "window responsiveness check failed before the next placement (pid " +
                               std::to_string(window.process_id) + ", class SimulatedWindow)");
  EXPECT_GE(waited, std::chrono::milliseconds(1500));

  // Success only means that the request was queued. The hung window keeps its old rectangle until
  // it is unhung, and then the pending move of 100 pixels right and down takes effect.
  ASSERT_TRUE(set_window_rect(api, window.hwnd, {200, 200, 1000, 800}).has_value());
  EXPECT_EQ(observe_window(api, window).value()->outer, (Rect{100, 100, 900, 700}));
  ASSERT_EQ(simctl("window unhang stuck"), "");
  EXPECT_EQ(observe_window(api, window).value()->outer, (Rect{200, 200, 1000, 800}));
}

TEST_F(SimulatedPlacement, ReusedHandleAndMinimizedWindowsFollowTheirState) {
  ASSERT_NE(simctl("window open notes --rect 100 100 900 700"), "");
  const TrackedWindow window = collected(monitor_at(100));
  ASSERT_EQ(simctl("window state notes minimized"), "");
  EXPECT_TRUE(enumerate_monitor_windows(api, monitor_at(100), false)->empty());
  // Minimized windows are collected only on request. The saved placement keeps the rectangle from
  // before minimizing, since that is what a later restore needs.
  const TrackedWindow minimized = collected(monitor_at(100), true);
  EXPECT_EQ(minimized.saved->state, WindowGoalState::Minimized);
  EXPECT_EQ(minimized.saved->normal, (Rect{100, 100, 900, 700}));

  ASSERT_EQ(simctl("window reuse notes --class Other"), "");
  // The handle is still valid but now belongs to a window of class Other, so it no longer matches
  // the identity stored in the TrackedWindow. The answer is a success without a window, as for a
  // closed one, and not an error.
  EXPECT_EQ(observe_window(api, window), Observed(std::nullopt));
}

TEST_F(SimulatedPlacement, DpiProbeReportsTheDestinationMonitorsDpi) {
  ASSERT_NE(simctl("window open aware --rect 100 100 900 700 --dpi-awareness per-monitor"), "");
  ASSERT_NE(simctl("window open plain --rect 200 200 900 700"), "");
  auto windows = enumerate_monitor_windows(api, monitor_at(100), false);
  ASSERT_TRUE(windows.has_value()) << windows.error();
  ASSERT_EQ(windows->size(), 2u);
  const Rect laptop = info(monitor_at(3000)).monitor;
  // The window that declared per-monitor awareness sees the laptop's real 192 DPI. The other was
  // opened without that option and gets 96 for the same rectangle, so the probe's answer depends
  // on the window as well as on the monitor.
  EXPECT_EQ(destination_dpi(api, (*windows)[1], laptop), 192u);  // opened first: behind
  EXPECT_EQ(destination_dpi(api, (*windows)[0], laptop), 96u);
}

}  // namespace
}  // namespace vorn::window_migration
