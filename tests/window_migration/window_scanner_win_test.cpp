/*
 * Runs the scanner against the real window system, with helper processes supplying the windows.
 * The test builds a display from the monitor at the origin, takes a snapshot, starts the scanner
 * and waits until its named thread shows up. Two helpers then open windows, and the test polls the
 * history it shares with the scanner thread until both process ids are in it. Joining the scanner
 * comes before the final checks, because it hands back the collected errors.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "helper_process_win.h"
#include "support/eventually.h"
#include "window_migration/window_migration.h"

namespace vorn::window_migration {
namespace {

using testing_support::Helper;
using testing_support::start_helper;

// What Wine's window and thread machinery may take under load.
constexpr std::chrono::seconds kWineBound{30};

// The names of this process's threads that carry one.
std::vector<std::wstring> thread_names() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time, so a kernel32 without this export yields null and an empty list instead
  // of a program that fails to load. The step through void* keeps compilers from warning about a
  // cast between unrelated function types.
  const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  std::vector<std::wstring> names;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (get == nullptr || snapshot == INVALID_HANDLE_VALUE) return names;
  THREADENTRY32 entry{};
  // Thread32First fails unless dwSize holds the size of the structure.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // A thread snapshot covers the whole system whatever process id it is given, so other
    // processes' threads are dropped here.
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    PWSTR name = nullptr;
    if (SUCCEEDED(get(thread, &name)) && name != nullptr) {
      names.emplace_back(name);
      // GetThreadDescription allocates the string, and the caller has to release it with
      // LocalFree.
      LocalFree(name);
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return names;
}

// Wine has one monitor: the scanner watches it and places what appears there onto it again.
// The helpers hang over its edge, so the placement moves one and must probe the other.
TEST(WineWindowScanner, ClaimsAndPlacesAHelpersWindowAndReturnsItsErrorsWhenJoined) {
  WindowApi& api = system_window_api();
  const Hmonitor monitor = api.monitor_from_rect({0, 0, 1, 1}, win32::kMonitorDefaultToNull);
  MonitorInfo info;
  ASSERT_TRUE(api.get_monitor_info(monitor, info));
  display::Display screen;
  screen.id = "wine";
  screen.rect = info.monitor;
  screen.primary = true;
  const WindowEnvironment env{&api, &core::steady_clock(),
                              [] { return display::read_displays(false); }};
  auto migration = snapshot_target_windows(env, screen);
  ASSERT_TRUE(migration.has_value()) << migration.error();
  ASSERT_TRUE(start_window_scanner(*migration, screen, screen).has_value());
  EXPECT_TRUE(vorn::test::eventually(
      [] {
        for (const std::wstring& name : thread_names())
          if (name == L"vorn-window-scanner") return true;
        return false;
      },
      kWineBound));

  const Helper helper = start_helper(L"--over-edge");
  const Helper hung = start_helper(L"--hang --over-edge");
  ASSERT_NE(helper, nullptr);
  ASSERT_NE(hung, nullptr);
  // The scanner thread adds to the history while this runs, so the list is read under its lock.
  const auto taken = [&](DWORD pid) {
    std::lock_guard<std::mutex> lock(migration->history->lock);
    for (const TrackedWindow& w : migration->history->windows)
      if (w.process_id == pid) return true;
    return false;
  };
  EXPECT_TRUE(vorn::test::eventually(
      [&] { return taken(helper->dwProcessId) && taken(hung->dwProcessId); }, kWineBound));
  std::vector<TrackedWindow> windows;
  {
    std::lock_guard<std::mutex> lock(migration->history->lock);
    windows = migration->history->windows;
  }
  for (const TrackedWindow& w : windows) {
    EXPECT_TRUE(w.moved);
    // The migration still holds its claims, so a different token must be refused.
    EXPECT_FALSE(claim_window(migration->token + 1000, WindowKey::of(w)));
  }

  const std::vector<std::string> errors = stop_and_join_scanner(*migration);
  EXPECT_FALSE(migration->scanner.has_value());
  const std::string hung_error =
      "window responsiveness check failed before the next placement (pid " +
      std::to_string(hung->dwProcessId) + ", class VornMigrationHung)";
  EXPECT_EQ(errors, std::vector<std::string>{hung_error});
  // Not inside its monitor, the window is centred on the work area at three quarters of its size.
  HWND window = FindWindowW(L"VornMigrationHelper", nullptr);
  ASSERT_NE(window, nullptr);
  RECT placed{};
  ASSERT_TRUE(GetWindowRect(window, &placed));
  const std::int32_t width = info.work.right - info.work.left;
  const std::int32_t height = info.work.bottom - info.work.top;
  // For a work area 1920 wide the window is 1440 wide and starts (1920 - 1440) / 2 = 240 from its
  // left edge.
  EXPECT_EQ(placed.left, info.work.left + (width - 3 * width / 4) / 2);
  EXPECT_EQ(placed.top, info.work.top + (height - 3 * height / 4) / 2);
}

}  // namespace
}  // namespace vorn::window_migration
