/*
 * Decides whether this process hosts the tray UI or passes the request on. open_ui_through_tray
 * reads its own elevation, then looks for a host window. A window found goes to request_tray_open;
 * without one, an elevated process tries to claim the host mutex, while a non-elevated one starts
 * the scheduled task and waits for a window. Both waits poll on the caller's clock and end in a
 * LaunchError at their deadline.
 */
#include "tray_host/launch_broker.h"

#include <atomic>
#include <chrono>
#include <filesystem>

#include "core/debug_text.h"
#include "diagnostics/logger.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/process_start.h"
#include "tray_host/signals.h"

namespace vorn::tray_host {
namespace {

using namespace std::chrono_literals;
using platform::SystemError;

// With 100ms pauses, a wait makes at most about 100 polls before it gives up.
constexpr core::Duration kReadinessDeadline = 10s;
constexpr core::Duration kPollPause = 100ms;

std::unexpected<LaunchError> fail(std::string message) {
  return std::unexpected(LaunchError{std::move(message)});
}

std::optional<shell::Window> find_host_window() { return shell::find_window(kTrayHostWindowClass); }

// Elevated and no host window: claim the host, or wait for the elevated process that did.
std::expected<UiLaunch, LaunchError> claim_or_join_host(bool open_requested, core::Clock& clock) {
  const core::TimePoint deadline = clock.now() + kReadinessDeadline;
  if (auto window = find_host_window()) return request_tray_open(*window, open_requested);
  for (;;) {
    // Tried again on each pass, so this process can still take over if the owner lets go of the
    // mutex without ever showing a window. An empty guard means the mutex is held elsewhere.
    auto guard = acquire_tray_instance_mutex();
    if (!guard) return fail(std::move(guard.error()));
    if (*guard) {
      diagnostics::log_event(diagnostics::Level::Debug, "launch", "route", std::nullopt,
                             "elevated tray process claimed the UI host");
      return HostHere{std::move(**guard)};
    }
    if (clock.now() >= deadline)
      return fail(
          "Another elevated VORN tray owns the host lock but did not become ready. Repair or "
          "reinstall VORN, then try again.");
    clock.sleep_for(kPollPause);
    // Checked after the pause and before the next deadline test, so a window that appears during
    // the last pause is still used.
    if (auto window = find_host_window()) return request_tray_open(*window, open_requested);
  }
}

// Not elevated and no host window: start the elevated tray through the scheduled task and hand
// the request to its window. The marker tells that tray its start was asked for.
std::expected<UiLaunch, LaunchError> hand_over_through_task(bool open_requested,
                                                            core::Clock& clock) {
  diagnostics::log_event(diagnostics::Level::Info, "launch", "task-handoff", std::nullopt,
                         "starting the registered elevated tray task");
  // Must live until this function returns: is_unattended_tray_start tests for this name, and
  // dropping the marker before the wait ends could make the requested start look unattended.
  auto marker = platform::NamedMutex::create_or_open(kLaunchBrokerMarkerName);
  if (!marker)
    return fail("Could not acquire launch broker marker: " + marker.error().to_display());
  const auto system_root = platform::env_var("SystemRoot");
  if (!system_root) return fail("Windows did not provide the SystemRoot path.");
  const std::filesystem::path program =
      platform::path_from_utf8(*system_root) / "System32" / "schtasks.exe";
  auto exit_code =
      platform::run_hidden_and_wait(program, {"/Run", "/TN", std::string(kTrayTaskName)});
  if (!exit_code)
    return fail("Could not start the registered VORN task at " + platform::path_to_utf8(program) +
                ": " + exit_code.error().to_display());
  if (*exit_code != 0)
    return fail("The registered VORN startup task failed with exit code " +
                std::to_string(*exit_code) + ". Repair or reinstall VORN.");
  // Exit code 0 shows only that the task was asked to run, so readiness is judged by the window.
  // The time schtasks.exe took does not count against this deadline.
  const core::TimePoint deadline = clock.now() + kReadinessDeadline;
  for (;;) {
    if (auto window = find_host_window()) return request_tray_open(*window, open_requested);
    if (clock.now() >= deadline)
      return fail(
          "The elevated VORN tray did not become ready. Repair or reinstall VORN, then try "
          "again.");
    clock.sleep_for(kPollPause);
  }
}

}  // namespace

std::string LaunchError::to_debug() const {
  return core::debug_wrapper("LaunchError", core::debug_quote(message));
}

std::expected<std::uint32_t, SystemError> tray_open_message() {
  // 0 means not registered yet. Threads racing through the first call store the same id, because
  // Windows returns one id per name. A failure is not stored, so the next call tries again.
  static std::atomic<std::uint32_t> cached{0};
  if (const std::uint32_t id = cached.load()) return id;
  auto id = shell::register_window_message(kTrayOpenMessageName);
  if (id) cached.store(*id);
  return id;
}

std::expected<bool, LaunchError> process_is_elevated(shell::Process& process) {
  auto elevation = shell::token_elevation(process);
  if (!elevation) {
    const std::string text = elevation.error().error.to_display();
    if (elevation.error().open_failed)
      return fail("Could not inspect the VORN process token: " + text);
    return fail("Could not read the VORN elevation state: " + text);
  }
  return *elevation != 0;
}

// Checks the window's owner before anything is posted, so a non-elevated host is refused even when
// open_requested is false. When it is false and the host is elevated, nothing is posted and the
// request counts as handled.
std::expected<UiLaunch, LaunchError> request_tray_open(shell::Window window, bool open_requested) {
  const std::uint32_t owner = shell::window_process_id(window);
  if (owner == 0) return fail("Could not identify the running VORN tray process.");
  auto process = shell::open_process_for_query(owner);
  if (!process)
    return fail("Could not inspect the running VORN tray: " + process.error().to_display());
  auto elevated = process_is_elevated(**process);
  process->reset();
  if (!elevated) return std::unexpected(elevated.error());
  if (!*elevated)
    return fail(
        "A non-elevated VORN tray is already running. Exit it from the tray menu, then open VORN "
        "again.");
  if (!open_requested) return HandledElsewhere{};
  auto message = tray_open_message();
  if (!message)
    return fail("Could not open the running VORN tray: " + message.error().to_display());
  if (auto posted = shell::post_message(window, *message); !posted)
    return fail("Could not open the running VORN tray: " + posted.error().to_display());
  return HandledElsewhere{};
}

std::expected<UiLaunch, LaunchError> open_ui_through_tray(bool open_requested, core::Clock& clock) {
  auto self = shell::current_process();
  auto elevated = process_is_elevated(*self);
  if (!elevated) return std::unexpected(elevated.error());
  if (auto window = find_host_window()) return request_tray_open(*window, open_requested);
  if (*elevated) return claim_or_join_host(open_requested, clock);
  return hand_over_through_task(open_requested, clock);
}

// An explicit open gives false without looking at the marker. For a background start, an existing
// marker gives false and a missing one true.
std::expected<bool, LaunchError> is_unattended_tray_start(bool open_requested) {
  if (open_requested) return false;
  auto exists = platform::NamedMutex::exists(kLaunchBrokerMarkerName);
  if (!exists) return fail("Could not read launch broker marker: " + exists.error().to_display());
  return !*exists;
}

}  // namespace vorn::tray_host
