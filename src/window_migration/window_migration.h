#pragma once

// A mirror group's window migration (window_migration.cpp): the process-wide claims, the
// snapshot of the target display, the placement of the snapshot onto the virtual source, and
// the "vorn-window-scanner" thread that moves windows appearing on the target afterwards.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "display/display.h"
#include "window_migration/window_api.h"
#include "window_migration/window_observation.h"

namespace vorn::window_migration {

inline constexpr std::chrono::milliseconds kScannerPeriod{250};
inline constexpr std::size_t kScannerErrorLimit = 16;

// What the migration runs on: the window calls, the clock of its waits and the display read
// (without streaming-host ids) that finds the primary display.
struct WindowEnvironment {
  WindowApi* api = nullptr;
  core::Clock* clock = nullptr;
  ReadDisplays read_displays;
};

// The system's window calls, the steady clock and the system's displays.
WindowEnvironment system_window_environment();

// The windows a migration has taken from its target. A holder that left by an exception marks
// it poisoned; the lock is still taken afterwards.
struct MigrationHistory {
  std::mutex lock;
  bool poisoned = false;
  std::vector<TrackedWindow> windows;
};

// One scanner thread's stop flag; the wake ends its sleep early.
struct ScannerStop {
  std::mutex lock;
  std::condition_variable wake;
  std::atomic<bool> set{true};
};

struct ScannerHandle {
  std::thread thread;
  std::future<std::vector<std::string>> errors;
};

// One per mirror group. Dropping it stops and joins its scanner (errors discarded) and releases
// every claim of its token; a move leaves the source with token 0, no scanner and no claims.
struct WindowMigration {
  WindowMigration(WindowEnvironment environment, std::uint64_t token,
                  std::vector<TrackedWindow> windows, Rect target_rect);
  WindowMigration(WindowMigration&& other) noexcept;
  WindowMigration& operator=(WindowMigration&& other) noexcept;
  ~WindowMigration();

  std::optional<std::string> virtual_source_id;
  std::shared_ptr<MigrationHistory> history;
  std::shared_ptr<ScannerStop> stop;
  std::uint64_t token = 0;
  std::optional<ScannerHandle> scanner;
  Rect target_rect;
  WindowEnvironment env;
};

// The process-wide claims: one window belongs to one migration token.
bool claim_window(std::uint64_t token, const WindowKey& key);
void release_window_claim(std::uint64_t token, const WindowKey& key);
void release_all_window_claims(std::uint64_t token);

// The error of a display rectangle on no monitor, `name` saying which.
std::string not_attached(std::string_view name);

std::expected<WindowMigration, std::string> snapshot_target_windows(WindowEnvironment environment,
                                                                    const display::Display& target);
// Moves the snapshot onto the virtual source, last window first, then starts the scanner.
std::expected<void, std::string> start_window_scanner(WindowMigration& migration,
                                                      const display::Display& target,
                                                      const display::Display& virtual_source);
// Ends the scanner (logging its errors as "scanner-ended") and starts one on the new displays.
std::expected<void, std::string> update_window_scanner(WindowMigration& migration,
                                                       const display::Display& target,
                                                       const display::Display& virtual_source);
// Asks the scanner, if one runs, to end, without waiting for it.
void signal_scanner_stop(WindowMigration& migration);
// The ended scanner's errors; empty when none ran.
std::vector<std::string> stop_and_join_scanner(WindowMigration& migration);

// Places window `index` of `windows` on `destination`.
std::optional<std::string> place_snapshot_window(const WindowEnvironment& environment,
                                                 const std::vector<TrackedWindow>& windows,
                                                 const MonitorInfo& destination,
                                                 std::uint32_t index);
// Places the window, while it is the same window, on the monitor of `rect` (or the primary's).
std::optional<std::string> move_window_to_default_target(const WindowEnvironment& environment,
                                                         const TrackedWindow& window,
                                                         const Rect& rect, std::uint32_t index,
                                                         std::uint32_t count);

}  // namespace vorn::window_migration
