/*
 * Moves windows off a target display onto a virtual source display and keeps doing so from a
 * background thread. snapshot_target_windows claims the windows on the target,
 * start_window_scanner places them and starts the thread, and update_window_scanner restarts it
 * with new rectangles. A process-wide registry lets only one migration own a window at a time,
 * identified by the migration's token. The window history is shared with the thread under a lock
 * and becomes unusable once an exception escapes while that lock is held. Destroying a migration
 * joins its thread and then gives up its claims.
 */
#include "window_migration/window_migration.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "diagnostics/logger.h"
#include "display/display_config.h"
#include "platform/thread_name.h"
#include "window_migration/internal/window_scanner.h"
#include "window_migration/window_placement.h"

namespace vorn::window_migration {
namespace {

// Starts at 1 because token 0 marks a migration that was moved from and owns no claims.
std::atomic<std::uint64_t> next_token{1};

// Holds at most one entry per window key, since claim_window searches and inserts under the same
// lock.
struct WindowClaimRegistry {
  std::mutex lock;
  std::vector<std::pair<WindowKey, std::uint64_t>> entries;  // in insertion order

  static WindowClaimRegistry& instance() {
    static WindowClaimRegistry registry;
    return registry;
  }
};

// The history lock; an exception leaving while it is held marks the history poisoned.
class HistoryLock {
 public:
  explicit HistoryLock(MigrationHistory& history)
      : history_(history), lock_(history.lock), exceptions_(std::uncaught_exceptions()) {}
  ~HistoryLock() {
    // Comparing counts, not just testing for an exception in flight, ignores one that was already
    // unwinding when the lock was taken. The destructor body runs before lock_ is destroyed, so
    // the flag is still written under the lock.
    if (std::uncaught_exceptions() > exceptions_) history_.poisoned = true;
  }
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;

 private:
  MigrationHistory& history_;
  std::lock_guard<std::mutex> lock_;
  int exceptions_;
};

constexpr const char* kPoisoned = "window migration state lock was poisoned";

// Any successful placement counts as no error, even one that carries no observation.
std::optional<std::string> first_error(const Observed& placed) {
  if (!placed) return placed.error();
  return std::nullopt;
}

// Chooses the rectangle, derives the goal from it and then places the window; a text return means
// one of these steps failed. The index and count affect just the stagger of the default layout.
std::optional<std::string> place_on(const WindowEnvironment& env, const TrackedWindow& window,
                                    const MonitorInfo& destination, std::uint32_t index,
                                    std::uint32_t count) {
  const Rect target = target_rect_for_window(window, destination, index, count);
  auto goal = goal_for_window(*env.api, window, target, destination);
  if (!goal) return std::move(goal.error());
  return first_error(place_window(*env.api, *env.clock, window, target, destination, *goal));
}

bool attached(WindowApi& api, const Rect& rect) {
  return api.monitor_from_rect(rect, win32::kMonitorDefaultToNull) != 0;
}

std::expected<void, std::string> check_attached(WindowApi& api, const Rect& target,
                                                const Rect& source, std::string_view target_name,
                                                std::string_view source_name) {
  if (!attached(api, target)) return std::unexpected(not_attached(target_name));
  if (!attached(api, source)) return std::unexpected(not_attached(source_name));
  return {};
}

// Takes everything by value, so the thread shares ownership of the history and stop state and does
// not depend on the WindowMigration object, which may be moved while it runs.
std::vector<std::string> window_scanner_thread(WindowEnvironment env, std::uint64_t token,
                                               std::shared_ptr<MigrationHistory> history,
                                               std::shared_ptr<ScannerStop> stop, Rect target,
                                               Rect source) {
  platform::set_current_thread_name("vorn-window-scanner");
  internal::ScannerState state;
  while (!stop->set.load()) {
    {
      std::unique_lock<std::mutex> lock(stop->lock);
      // The wait comes before the scan, so the first scan happens one period after the start. The
      // deadline is computed anew each round, so a slow scan delays the next one instead of
      // causing a burst.
      env.clock->wait_until(lock, stop->wake, env.clock->now() + kScannerPeriod,
                            [&] { return stop->set.load(); });
    }
    // The wait ends on a stop as well as on a timeout, so the flag has to be looked at again.
    if (stop->set.load()) break;
    if (!internal::scan_target_once(env, token, *history, stop->set, target, source, state)) break;
  }
  return std::move(state.errors);
}

std::expected<void, std::string> spawn_window_scanner(WindowMigration& migration,
                                                      const Rect& target, const Rect& source) {
  // The task carries the thread's error list, or an exception it throws, into the future. Without
  // it an escaping exception would terminate the process.
  std::packaged_task<std::vector<std::string>()> task(
      [env = migration.env, token = migration.token, history = migration.history,
       stop = migration.stop, target,
       source] { return window_scanner_thread(env, token, history, stop, target, source); });
  // The future must be taken before the task is moved into the thread.
  auto errors = task.get_future();
  try {
    migration.scanner.emplace(ScannerHandle{std::thread(std::move(task)), std::move(errors)});
  } catch (const std::system_error& e) {
    return std::unexpected("failed to start window scanner: " + e.code().message());
  }
  return {};
}

// Ends the running scanner, if any, and logs what it met.
void join_and_log_scanner(WindowMigration& migration) {
  for (const std::string& error : stop_and_join_scanner(migration)) {
    diagnostics::log_event(diagnostics::Level::Warn, "windows", "scanner-ended", std::nullopt,
                           error);
  }
}

}  // namespace

// The history needs no lock here, as no other thread can reach it yet.
WindowMigration::WindowMigration(WindowEnvironment environment, std::uint64_t token_value,
                                 std::vector<TrackedWindow> windows, Rect target)
    : history(std::make_shared<MigrationHistory>()),
      stop(std::make_shared<ScannerStop>()),
      token(token_value),
      target_rect(target),
      env(std::move(environment)) {
  history->windows = std::move(windows);
}

// A moved-from std::optional still holds a value, so scanner is exchanged for nullopt; otherwise
// the old object would try to join an empty thread. Zeroing the token likewise stops it from
// releasing claims that now belong to this object.
WindowMigration::WindowMigration(WindowMigration&& other) noexcept
    : virtual_source_id(std::move(other.virtual_source_id)),
      history(std::move(other.history)),
      stop(std::move(other.stop)),
      token(std::exchange(other.token, 0)),
      scanner(std::exchange(other.scanner, std::nullopt)),
      target_rect(other.target_rect),
      env(std::move(other.env)) {}

// The current scanner is joined and the current claims are released before the members are
// overwritten, since the old token and thread could not be reached afterwards.
WindowMigration& WindowMigration::operator=(WindowMigration&& other) noexcept {
  if (this == &other) return *this;
  (void)stop_and_join_scanner(*this);
  if (token != 0) release_all_window_claims(token);
  virtual_source_id = std::move(other.virtual_source_id);
  history = std::move(other.history);
  stop = std::move(other.stop);
  token = std::exchange(other.token, 0);
  scanner = std::exchange(other.scanner, std::nullopt);
  target_rect = other.target_rect;
  env = std::move(other.env);
  return *this;
}

// Join first: a scanner still running could claim another window under this token after the
// release, and that claim would then stay in the registry.
WindowMigration::~WindowMigration() {
  (void)stop_and_join_scanner(*this);
  if (token != 0) release_all_window_claims(token);
}

WindowEnvironment system_window_environment() {
  return {&system_window_api(), &core::steady_clock(), [] {
            return display::read_displays(false, display::system_display_config(),
                                          core::steady_clock());
          }};
}

// Claiming a window again with the same token succeeds and adds nothing. If token 1 holds a key,
// token 2 gets false until token 1 releases it.
bool claim_window(std::uint64_t token, const WindowKey& key) {
  WindowClaimRegistry& registry = WindowClaimRegistry::instance();
  std::lock_guard<std::mutex> lock(registry.lock);
  for (const auto& [claimed, owner] : registry.entries) {
    if (claimed == key) return owner == token;
  }
  registry.entries.emplace_back(key, token);
  return true;
}

// Both token and key must match, so a claim held by another migration is left alone.
void release_window_claim(std::uint64_t token, const WindowKey& key) {
  WindowClaimRegistry& registry = WindowClaimRegistry::instance();
  std::lock_guard<std::mutex> lock(registry.lock);
  std::erase_if(registry.entries,
                [&](const auto& entry) { return entry.second == token && entry.first == key; });
}

void release_all_window_claims(std::uint64_t token) {
  WindowClaimRegistry& registry = WindowClaimRegistry::instance();
  std::lock_guard<std::mutex> lock(registry.lock);
  std::erase_if(registry.entries, [&](const auto& entry) { return entry.second == token; });
}

std::string not_attached(std::string_view name) {
  return std::string(name) + " rectangle is not attached to a monitor";
}

// The index must be within windows; the vector's size becomes the count for the stagger.
std::optional<std::string> place_snapshot_window(const WindowEnvironment& env,
                                                 const std::vector<TrackedWindow>& windows,
                                                 const MonitorInfo& destination,
                                                 std::uint32_t index) {
  return place_on(env, windows[index], destination, index,
                  static_cast<std::uint32_t>(windows.size()));
}

std::optional<std::string> move_window_to_default_target(const WindowEnvironment& env,
                                                         const TrackedWindow& window,
                                                         const Rect& rect, std::uint32_t index,
                                                         std::uint32_t count) {
  // A handle that no longer belongs to the same window is skipped and reported as no error, so
  // callers cannot tell this from a successful move.
  if (!is_same_window(*env.api, window)) return std::nullopt;
  auto destination = default_window_target(*env.api, rect, env.read_displays);
  if (!destination) return std::move(destination.error());
  return place_on(env, window, *destination, index, count);
}

// Only claims and records the windows; nothing moves until start_window_scanner. Both error
// returns come before the first claim, so there is nothing to release on failure.
std::expected<WindowMigration, std::string> snapshot_target_windows(
    WindowEnvironment env, const display::Display& target) {
  WindowApi& api = *env.api;
  const Hmonitor monitor = api.monitor_from_rect(target.rect, win32::kMonitorDefaultToNull);
  if (monitor == 0) return std::unexpected(not_attached("target"));
  const std::uint64_t token = next_token.fetch_add(1);
  auto collected = enumerate_monitor_windows(api, monitor, false);
  if (!collected) return std::unexpected(std::move(collected.error()));
  std::vector<TrackedWindow> kept;
  for (TrackedWindow& window : *collected) {
    // Another migration already owns this window, so it is left out without an error.
    if (!claim_window(token, WindowKey::of(window))) continue;
    log_window_state(api, "snapshot", window, target.rect);
    kept.push_back(std::move(window));
  }
  return WindowMigration(std::move(env), token, std::move(kept), target.rect);
}

std::expected<void, std::string> start_window_scanner(WindowMigration& migration,
                                                      const display::Display& target,
                                                      const display::Display& virtual_source) {
  const WindowEnvironment& env = migration.env;
  WindowApi& api = *env.api;
  // Both rectangles are checked before anything changes, so this failure leaves the migration as
  // it was.
  if (auto ok = check_attached(api, target.rect, virtual_source.rect, "target", "virtual source");
      !ok)
    return ok;
  {
    HistoryLock lock(*migration.history);
    if (migration.history->poisoned) return std::unexpected(kPoisoned);
    migration.target_rect = target.rect;
    migration.virtual_source_id = virtual_source.id;
    std::vector<TrackedWindow>& windows = migration.history->windows;
    // Entries whose window is gone lose their claim but stay in the list, so the indexes and count
    // used for the stagger do not shift.
    for (TrackedWindow& window : windows) {
      window.moved = is_same_window(api, window);
      if (!window.moved) release_window_claim(migration.token, WindowKey::of(window));
    }
    auto destination = default_window_target(api, virtual_source.rect, env.read_displays);
    if (!destination) return std::unexpected(std::move(destination.error()));
    std::string errors;
    // Runs from the last window to the first. The test comes before the decrement, so three
    // windows give 2, 1, 0 and an empty list gives no pass, without the unsigned index wrapping
    // inside the loop.
    for (std::size_t i = windows.size(); i-- > 0;) {
      if (auto error =
              place_snapshot_window(env, windows, *destination, static_cast<std::uint32_t>(i))) {
        if (!errors.empty()) errors += "; ";
        errors += *error;
      }
    }
    // One failure does not stop the other placements, but any failure means no scanner is started.
    // Windows already placed stay where they are.
    if (!errors.empty()) return std::unexpected(std::move(errors));
  }
  // A migration starts once; a scanner it still held must not run on unstopped.
  join_and_log_scanner(migration);
  // A new stop state is needed because the old one may already be set, which would end the new
  // thread at once.
  migration.stop = std::make_shared<ScannerStop>();
  migration.stop->set = false;
  return spawn_window_scanner(migration, target.rect, virtual_source.rect);
}

// Restarts the scanner with new rectangles while keeping the history and claims. If either
// rectangle is detached, it returns before the join, so a running scanner carries on with the old
// ones.
std::expected<void, std::string> update_window_scanner(WindowMigration& migration,
                                                       const display::Display& target,
                                                       const display::Display& virtual_source) {
  if (auto ok = check_attached(*migration.env.api, target.rect, virtual_source.rect,
                               "updated target", "updated virtual source");
      !ok)
    return ok;
  join_and_log_scanner(migration);
  migration.target_rect = target.rect;
  migration.virtual_source_id = virtual_source.id;
  migration.stop = std::make_shared<ScannerStop>();
  migration.stop->set = false;
  return spawn_window_scanner(migration, target.rect, virtual_source.rect);
}

void signal_scanner_stop(WindowMigration& migration) {
  // A moved-from migration has no stop state.
  if (!migration.stop) return;
  // Setting the flag under the lock prevents a lost wakeup: the scanner cannot test the flag, miss
  // the change and then sleep through the notification.
  std::lock_guard<std::mutex> lock(migration.stop->lock);
  migration.stop->set = true;
  migration.stop->wake.notify_all();
}

// Emptying migration.scanner first makes a repeated call harmless: it finds no handle and returns
// an empty list. A scanner that ended by itself still has to be joined here, and its errors wait
// in the future until then.
std::vector<std::string> stop_and_join_scanner(WindowMigration& migration) {
  signal_scanner_stop(migration);
  std::optional<ScannerHandle> scanner = std::exchange(migration.scanner, std::nullopt);
  if (!scanner) return {};
  scanner->thread.join();
  try {
    // get rethrows whatever escaped the thread, and the handler turns that into an ordinary error
    // entry.
    return scanner->errors.get();
  } catch (...) {
    return {"window scanner thread panicked"};
  }
}

namespace internal {

void ScannerState::add_error(std::string error) {
  // A fault that recurs in every scan is stored once, and new messages are dropped when the limit
  // is reached.
  if (errors.size() >= kScannerErrorLimit || std::ranges::find(errors, error) != errors.end())
    return;
  errors.push_back(std::move(error));
}

// Runs one pass over the windows now on the target. False ends the scanner, which happens for a
// detached rectangle or a poisoned history; true means try again next period, even if some windows
// failed.
bool scan_target_once(const WindowEnvironment& env, std::uint64_t token, MigrationHistory& history,
                      const std::atomic<bool>& stop, const Rect& target_rect,
                      const Rect& source_rect, ScannerState& state) {
  WindowApi& api = *env.api;
  const Hmonitor target = api.monitor_from_rect(target_rect, win32::kMonitorDefaultToNull);
  if (target == 0) {
    state.add_error(not_attached("scanner target"));
    return false;
  }
  if (!attached(api, source_rect)) {
    state.add_error(not_attached("scanner virtual source"));
    return false;
  }
  auto collected = enumerate_monitor_windows(api, target, false);
  if (!collected) {
    state.add_error(std::move(collected.error()));
    // A failed enumeration is treated as temporary, so the scanner keeps running.
    return true;
  }
  // Forgets failed windows that have left the target, so one that returns gets another attempt.
  std::erase_if(state.failed, [&](const WindowKey& key) {
    return std::ranges::none_of(*collected,
                                [&](const TrackedWindow& w) { return WindowKey::of(w) == key; });
  });

  HistoryLock lock(history);
  if (history.poisoned) {
    state.add_error(kPoisoned);
    return false;
  }
  for (TrackedWindow& window : *collected) {
    if (stop.load()) break;
    const WindowKey key = WindowKey::of(window);
    // A window that failed before is skipped while it remains on the target. Otherwise the claim
    // must succeed, which it also does for windows this token already owns.
    if (std::ranges::find(state.failed, key) != state.failed.end() || !claim_window(token, key))
      continue;
    auto known = std::ranges::find_if(
        history.windows, [&](const TrackedWindow& w) { return WindowKey::of(w) == key; });
    std::optional<std::string> error;
    if (known == history.windows.end()) {
      log_window_state(api, "snapshot", window, target_rect);
      // The window may have vanished since it was enumerated; its claim is dropped and it never
      // enters the history.
      if (!is_same_window(api, window)) {
        release_window_claim(token, key);
        continue;
      }
      window.moved = true;
      // Each window found by a scan is placed alone, so index 0 of 1 centres it if the default
      // layout is used.
      error = move_window_to_default_target(env, window, source_rect, 0, 1);
      // Recorded even when the move failed, with moved already true and the claim kept.
      history.windows.push_back(window);
    } else if (is_same_window(api, window)) {
      error = move_window_to_default_target(env, window, source_rect, 0, 1);
      known->moved = true;
      known->saved = window.saved;  // it came back onto the target
    } else {
      release_window_claim(token, key);
    }
    if (error) {
      state.failed.push_back(key);
      state.add_error(std::move(*error));
    }
  }
  return true;
}

}  // namespace internal

}  // namespace vorn::window_migration
