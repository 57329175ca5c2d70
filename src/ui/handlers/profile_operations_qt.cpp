/*
 * Runs one profile operation against the store and brings the window in line with the result.
 * spawn_profile_operation marks the window pending and hands a PendingOperation to a detached
 * thread; that thread makes the store call, reads the store back and posts the Outcome to the UI
 * event loop. There profile_operation_result redraws the profile rows and then adopts a new
 * revision, reloads or leaves the drafts alone, depending on the kind of operation and whether the
 * active profile was touched. An Outcome that finds its window still there ends in
 * finish_profile_operation, with the generation taken at the spawn.
 */
#include <expected>
#include <system_error>
#include <thread>
#include <utility>

#include "config/config_paths.h"
#include "config/profile_operations.h"
#include "core/ascii.h"
#include "diagnostics/logger.h"
#include "quick_access/quick_access_window.h"
#include "tray_host/ui_event_loop.h"
#include "ui/group_saving.h"
#include "ui/handlers/profile_operations.h"
#include "ui/projection/group_projection.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessWindow;

// What the store answered, and the whole store as read back after it.
struct StoreAnswer {
  config::ProfileChange change;
  config::ConfigProfiles store;
};
using Outcome = std::expected<StoreAnswer, std::string>;

// One operation from its spawn to its result.
struct PendingOperation {
  UiContext context;
  ControllerLink controller;
  ProfileOperation operation;
  // Taken from profile_write_generation() at the spawn and handed back to finish_profile_operation
  // with the result.
  std::uint64_t generation = 0;
};

std::string_view operation_name(const ProfileOperation& operation) {
  // Indexed by the variant's alternative, so the order here must match ProfileOperation: a
  // SwitchProfile has index 1 and reads "switch profile". The text goes into both the log event
  // and the notice.
  static constexpr std::string_view kNames[] = {"create profile", "switch profile",
                                                "delete profile", "rename profile"};
  return kNames[operation.index()];
}

std::expected<config::ProfileChange, config::ConfigError> call_store(
    const config::ConfigPaths& paths, const ProfileOperation& operation) {
  return std::visit(
      [&](const auto& op) -> std::expected<config::ProfileChange, config::ConfigError> {
        using T = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<T, CreateProfile>) {
          return config::create_profile(paths, op.name, true);
        } else if constexpr (std::is_same_v<T, SwitchProfile>) {
          auto profile = config::activate_profile(paths, op.profile_id);
          // Activation yields only the profile, so it is wrapped by hand; the flag is true because
          // the profile switched to is the active one.
          if (!profile) return std::unexpected(std::move(profile.error()));
          return config::ProfileChange{std::move(*profile), true};
        } else if constexpr (std::is_same_v<T, DeleteProfile>) {
          return config::remove_profile(paths, op.profile_id);
        } else {
          return config::rename_profile(paths, op.profile_id, op.name);
        }
      },
      operation);
}

// The worker's part: touches nothing of the window.
Outcome run_store_operation(const ProfileOperation& operation) {
  auto paths = config::store_paths();
  // Path, store and read-back errors all become display text here, so that Outcome needs a single
  // error type.
  if (!paths) return std::unexpected(paths.error().to_display());
  auto change = call_store(*paths, operation);
  if (!change) return std::unexpected(change.error().to_display());
  // The change has been made even when the read-back fails; the window reports the failure.
  auto store = read_profile_store();
  if (!store) return std::unexpected(std::move(store.error()));
  return StoreAnswer{std::move(*change), std::move(*store)};
}

// Shared by a failed store operation and a thread that could not start. It writes to the window,
// so it must run on the UI thread.
void fail_operation(QuickAccessWindow& window, const PendingOperation& pending,
                    const std::string& error) {
  const std::string_view name = operation_name(pending.operation);
  diagnostics::log_event(diagnostics::Level::Warn, "config", name, std::nullopt, error);
  window.set_notice_text("Couldn\u2019t " + std::string(name) + ": " + error);
  finish_profile_operation(pending.context, pending.generation, false);
}

// The renamed active profile's new id and revision are taken only when no other process saved
// it in between; otherwise the drafts come from the store again.
void adopt_renamed_profile(QuickAccessWindow& window, const PendingOperation& pending,
                           const RenameProfile& rename, const config::LoadedProfile& renamed) {
  // The store leaves a profile renamed to its own id as it was.
  if (rename.profile_id == rename.name) return;
  const auto& revision = pending.context.shared.profile_revision;
  // Copied out, so the lock is not held while reload_or_defer runs below.
  const config::ProfileRevision expected = *Locked(*revision);
  // A rename raises the revision by one. With revision 4 held here, a renamed profile at 5 means
  // nobody else saved and the drafts are still current; at 6 another save came in between, so they
  // are reloaded.
  if (renamed.revision == expected.revision + 1 &&
      core::ascii_equal_ignoring_case(rename.profile_id, expected.id)) {
    *Locked(*revision) = {renamed.id, renamed.revision};
    return;
  }
  reload_or_defer(window, pending.context);
}

// Runs on the UI thread after the worker posted it. The window may have closed in the meantime, so
// the handle is upgraded again here and the result is dropped when that gives null.
void profile_operation_result(const PendingOperation& pending, const Outcome& outcome) {
  if (std::this_thread::get_id() != pending.context.ui_thread) return;
  QuickAccessWindow* window = pending.context.window.upgrade();
  if (window == nullptr) return;
  if (!outcome) return fail_operation(*window, pending, outcome.error());
  // Redrawn after every success, since even an operation on an inactive profile changes the list.
  project_profile_rows(*window, outcome->store);
  const config::ProfileChange& change = outcome->change;
  std::visit(
      [&](const auto& op) {
        using T = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<T, CreateProfile>) {
          // A copy of the active configuration: the drafts stay as they are.
          *Locked(*pending.context.shared.profile_revision) = {change.profile.id,
                                                               change.profile.revision};
        } else if constexpr (std::is_same_v<T, RenameProfile>) {
          if (change.active) adopt_renamed_profile(*window, pending, op, change.profile);
        } else if constexpr (std::is_same_v<T, SwitchProfile>) {
          apply_profile_change(*window, pending.context, pending.controller);
        } else {
          // Deleting an inactive profile leaves the drafts and a running mapping untouched.
          if (change.active) apply_profile_change(*window, pending.context, pending.controller);
        }
      },
      pending.operation);
  finish_profile_operation(pending.context, pending.generation, true);
}

void run_worker(PendingOperation pending) {
  Outcome outcome = run_store_operation(pending.operation);
  // The operation is moved into the posted closure only after the store call has used it. If the
  // post fails, the store keeps its change and only the log tells of it.
  if (!tray_host::try_post_to_ui([pending = std::move(pending), outcome = std::move(outcome)] {
        profile_operation_result(pending, outcome);
      }))
    diagnostics::log_event(diagnostics::Level::Warn, "config", "profile-ui-dispatch", std::nullopt,
                           "the UI event loop is not running");
}

}  // namespace

void spawn_profile_operation(const UiContext& context, const ControllerLink& controller,
                             ProfileOperation operation) {
  if (std::this_thread::get_id() != context.ui_thread) return;
  QuickAccessWindow* window = context.window.upgrade();
  if (window == nullptr || window->get_profile_operation_pending()) return;
  window->set_notice_text("");
  // The generation is raised only once the request has passed the checks above, so a dropped
  // request uses up no number.
  PendingOperation pending{context, controller, std::move(operation), ++profile_write_generation()};
  window->set_profile_operation_pending(true);
  try {
    // The thread gets a copy of pending, not the moved value, because the handler below still
    // needs it when the thread cannot start.
    std::thread(run_worker, pending).detach();
  } catch (const std::system_error& error) {
    fail_operation(*window, pending, "failed to spawn thread: " + error.code().message());
  }
}

void apply_profile_change(QuickAccessWindow& window, const UiContext& context,
                          const ControllerLink& controller) {
  if (!window.get_mapping_running() && !window.get_mapping_busy()) {
    (void)reload_configuration(window, context);
    return;
  }
  // Both flags are set before the stop is requested, so that they are already in place when the
  // controller reports idle.
  context.shared.reload_deferred->store(true);
  context.shared.start_after_reload->store(true);
  // Cancels the pending start-ups first; a closed channel drops the Stop.
  controller::request_stop(controller);
}

}  // namespace vorn::ui
