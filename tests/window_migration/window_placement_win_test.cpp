/*
 * Runs the placement code against real windows, as provided by Wine. Some tests start a helper
 * process, wait for its window, and find it again through enumerate_monitor_windows, which covers
 * calls across process borders. The show state changes run on a window of another thread in the
 * same process, where SetWindowPlacement is allowed. The collect method also stores the window's
 * monitor in the fixture, and later steps read their destination from there. No fake clock is
 * involved, so waits take real time.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/clock.h"
#include "helper_process_win.h"
#include "window_migration/window_observation.h"
#include "window_migration/window_placement.h"

namespace vorn::window_migration {
namespace {

using testing_support::Helper;
using testing_support::start_helper;

// The helper's window once it is shown.
HWND wait_for_window(const wchar_t* class_name) {
  // Polls 500 times at 20 ms, so it gives up with null after about ten seconds. A window that
  // exists but isn't visible yet doesn't count, because the caller wants one that can be
  // collected.
  for (int i = 0; i < 500; ++i) {
    HWND window = FindWindowW(class_name, nullptr);
    if (window != nullptr && IsWindowVisible(window)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

class WineWindows : public ::testing::Test {
 protected:
  // Sets monitor as a side effect, so it has to run before a test asks for the destination. Its
  // checks are EXPECT and don't end the test; if nothing matched, the returned window has no
  // usable handle, and callers that go on to use it check hwnd first.
  TrackedWindow collect(const wchar_t* class_name, const char* class_text, const Helper& helper) {
    HWND hwnd = wait_for_window(class_name);
    EXPECT_NE(hwnd, nullptr);
    // The tool window comes first; both exist once the second does.
    monitor = api.monitor_from_window(reinterpret_cast<std::uintptr_t>(hwnd),
                                      win32::kMonitorDefaultToNull);
    auto windows = enumerate_monitor_windows(api, monitor, false);
    EXPECT_TRUE(windows.has_value()) << windows.error();
    TrackedWindow found;
    for (const TrackedWindow& w : windows.value_or(std::vector<TrackedWindow>{})) {
      // The desktop may hold windows of other processes, so only those of the helper are looked
      // at. The class check then applies to each of its windows, and a collected tool window would
      // make it fail.
      if (w.process_id != helper->dwProcessId) continue;
      EXPECT_EQ(w.class_name, class_text) << "the tool window without WS_EX_APPWINDOW is skipped";
      found = w;
    }
    EXPECT_EQ(found.hwnd, reinterpret_cast<std::uintptr_t>(hwnd));
    return found;
  }

  WindowApi& api = system_window_api();
  core::Clock& clock = core::steady_clock();
  Hmonitor monitor = 0;
};

TEST_F(WineWindows, HelperWindowsAreCollectedAndPlacedThroughAsynchronousCalls) {
  const Helper helper = start_helper(L"");
  ASSERT_NE(helper, nullptr);
  TrackedWindow window = collect(L"VornMigrationHelper", "VornMigrationHelper", helper);
  ASSERT_NE(window.hwnd, 0u);
  MonitorInfo destination;
  ASSERT_TRUE(api.get_monitor_info(monitor, destination));

  // A rectangle of 500 by 400, placed relative to the work area so that it also holds on a display
  // that doesn't start at the origin.
  const Rect target{destination.work.left + 150, destination.work.top + 120,
                    destination.work.left + 650, destination.work.top + 520};
  auto goal = goal_for_window(api, window, target, destination);
  ASSERT_TRUE(goal.has_value()) << goal.error();
  auto placed = place_window(api, clock, window, target, destination, *goal);
  ASSERT_TRUE(placed.has_value()) << placed.error();
  ASSERT_TRUE(placed->has_value());
  // Only the position is compared, since for a normal window that is what the goal covers; the
  // size may follow later, as the requests are asynchronous.
  EXPECT_EQ((*placed)->outer.left, target.left);
  EXPECT_EQ((*placed)->outer.top, target.top);
}

// Wine 8 refuses SetWindowPlacement on another process's window (ERROR_INVALID_WINDOW_HANDLE),
// so the roads through the placement run on a window of another thread, which pumps.
class PumpingThread {
 public:
  // Returns only after the window has been created and shown. The thread starts in the constructor
  // body, when all members are initialized, because its lambda writes to thread_id_, which is
  // declared after thread_.
  PumpingThread() {
    std::future<HWND> window = shown_.get_future();
    thread_ = std::thread([this] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"VornMigrationThread";
      RegisterClassW(&wc);
      HWND created = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 100, 100, 400,
                                     300, nullptr, nullptr, wc.hInstance, nullptr);
      ShowWindow(created, SW_SHOWNOACTIVATE);
      // Stored before set_value, so the id is in place by the time the constructor's wait ends and
      // thread_id() can be called.
      thread_id_ = GetCurrentThreadId();
      // Null when the window could not be created.
      shown_.set_value(created);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      // A window can only be destroyed by the thread that created it, so this happens here and not
      // in the destructor.
      DestroyWindow(created);
    });
    window_ = window.get();
  }
  // WM_QUIT makes GetMessageW return 0, which ends the loop; the thread then destroys its window
  // and is joined. Without the message the join would wait forever.
  ~PumpingThread() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }
  DWORD thread_id() const { return thread_id_; }

 private:
  std::promise<HWND> shown_;
  std::thread thread_;
  HWND window_ = nullptr;
  std::atomic<DWORD> thread_id_{0};
};

TEST_F(WineWindows, PlacementRoadsMinimizeMaximizeAndRestoreAWindow) {
  PumpingThread owner;
  // Built by hand instead of collected, because the window belongs to the test's own process.
  // Process and thread id have to be the real ones, as they are part of the identity that
  // observe_window works with.
  TrackedWindow window{"VornMigrationThread",
                       std::nullopt,
                       reinterpret_cast<std::uintptr_t>(owner.window()),
                       GetCurrentProcessId(),
                       owner.thread_id(),
                       false,
                       false};
  monitor = api.monitor_from_window(window.hwnd, win32::kMonitorDefaultToNull);
  MonitorInfo destination;
  ASSERT_TRUE(api.get_monitor_info(monitor, destination));
  auto observed = observe_window(api, window);
  // Two levels are checked: the call must have succeeded, and it must have found the window.
  ASSERT_TRUE(observed.has_value() && observed->has_value());
  // Taken once, while the window is still normal. The loop below changes only the state in it, so
  // each round asks for a different result with the same target.
  window.saved = saved_placement(window, **observed, destination).value();
  const Rect target{destination.work.left + 150, destination.work.top + 120,
                    destination.work.left + 650, destination.work.top + 520};

  // Minimized first: minimizing a maximized window sets WPF_RESTORETOMAXIMIZED, which a
  // saved placement taken while it was normal would not expect.
  for (const WindowGoalState state :
       {WindowGoalState::Minimized, WindowGoalState::Maximized, WindowGoalState::Normal}) {
    window.saved->state = state;
    // The goal depends on the saved state, so it is computed anew in each round.
    auto goal = goal_for_window(api, window, target, destination);
    ASSERT_TRUE(goal.has_value()) << goal.error();
    auto placed = place_window(api, clock, window, target, destination, *goal);
    ASSERT_TRUE(placed.has_value()) << placed.error();
    ASSERT_TRUE(placed->has_value());
    // Both flags are checked each time, so a leftover from the round before shows up: after
    // Maximized, for example, the Normal round must find neither zoomed nor iconic set.
    EXPECT_EQ((*placed)->zoomed, state == WindowGoalState::Maximized);
    EXPECT_EQ((*placed)->iconic, state == WindowGoalState::Minimized);
    EXPECT_EQ((*placed)->monitor, monitor);
  }
}

TEST_F(WineWindows, DpiProbeReportsWinesDpi) {
  const Helper helper = start_helper(L"");
  ASSERT_NE(helper, nullptr);
  const TrackedWindow window = collect(L"VornMigrationHelper", "VornMigrationHelper", helper);
  MonitorInfo destination;
  ASSERT_TRUE(api.get_monitor_info(monitor, destination));
  HDC screen = GetDC(nullptr);
  // The expected value is read from the screen device context instead of being fixed at 96, so the
  // test holds for whatever DPI Wine is set to.
  const auto wine_dpi = static_cast<std::uint32_t>(GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(destination_dpi(api, window, destination.monitor), wine_dpi);
}

// The hung helper still has a visible window, so it is collected like any other; only the probe,
// which needs an answer from its thread, notices the difference.
TEST_F(WineWindows, HelperThatStopsPumpingFailsTheProbe) {
  const Helper helper = start_helper(L"--hang");
  ASSERT_NE(helper, nullptr);
  const TrackedWindow window = collect(L"VornMigrationHung", "VornMigrationHung", helper);
  ASSERT_NE(window.hwnd, 0u);
  const auto started = std::chrono::steady_clock::now();
  auto probe = check_window_responsive(api, window);
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(probe.has_value());
  EXPECT_EQ(probe.error(),
            "window responsiveness check failed before the next placement" + window_suffix(window));
  // The lower bound shows that the probe really waited, with some slack for real timers below the
  // 1500 ms that the simulated tests expect. The upper bound is wide, so a slow machine doesn't
  // fail the test but a probe that blocks for ten seconds does.
  EXPECT_GE(waited, std::chrono::milliseconds(1400));
  EXPECT_LT(waited, std::chrono::seconds(10));
}

}  // namespace
}  // namespace vorn::window_migration
