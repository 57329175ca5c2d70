/*
 * Takes a running session apart in a fixed order: window scanning ends, the renderers stop,
 * windows leave the virtual monitors, the virtual device goes, the physical layout is checked and
 * if needed restored, windows return to the physical displays, and the session gate opens last.
 * Failures are gathered as text while the teardown carries on, so a renderer that fails to stop
 * does not keep the device alive. Whatever is released is also emptied in the session state, which
 * makes a second stop do nothing.
 */
#include <algorithm>
#include <chrono>
#include <ranges>

#include "core/ascii.h"
#include "diagnostics/logger.h"
#include "mapping/internal/session_state.h"
#include "mapping/mapping_session.h"
#include "renderer_host/renderer_trace.h"
#include "topology/display_modes.h"
#include "topology/topology_apply.h"
#include "topology/topology_log.h"
#include "topology/topology_restore.h"
#include "window_migration/window_transfer.h"

namespace vorn::mapping {

using renderer_host::RendererHandle;
using renderer_host::trace_renderer_lifecycle;
using topology::diagnostics_topology_log;
using topology::log_topology_snapshot;
using topology::restore_topology;
using topology::same_display_mode;
using topology::same_refresh_ratio;
using topology::topology_budget_seconds;
namespace {

using namespace std::chrono_literals;
constexpr core::Duration kSettlePoll = 100ms;

bool same_id(std::string_view a, std::string_view b) {
  return core::ascii_equal_ignoring_case(a, b);
}

const display::Display* find_row(const display::DisplayList& rows, std::string_view id) {
  auto it =
      std::ranges::find_if(rows, [&](const display::Display& d) { return same_id(d.id, id); });
  return it == rows.end() ? nullptr : &*it;
}

// The id is not compared here; the caller has already paired the two rows by id.
bool same_placement(const display::Display& saved, const display::Display& now) {
  return now.rect == saved.rect && now.primary == saved.primary && same_display_mode(saved, now);
}

// Whether a physical display saved at the start is present under its id but not as it was.
// Displays that are gone now do not count.
bool saved_layout_disturbed(const display::DisplayList& saved, const display::DisplayList& now,
                            bool virtual_rows_count) {
  for (const display::Display& s : saved) {
    if (s.virtual_display) continue;
    const display::Display* row = find_row(now, s.id);
    if (row == nullptr) continue;
    // With `virtual_rows_count`, an id saved as physical that now belongs to a virtual display
    // counts as disturbed even when its placement is unchanged.
    if ((virtual_rows_count && row->virtual_display) || !same_placement(s, *row)) return true;
  }
  return false;
}

bool same_layout(const display::DisplayList& previous, const display::DisplayList& now) {
  // Equal sizes and a match for each previous row are both needed; the order of rows does not
  // matter, and two empty lists count as the same layout.
  if (previous.size() != now.size()) return false;
  return std::ranges::all_of(previous, [&](const display::Display& p) {
    const display::Display* row = find_row(now, p.id);
    return row != nullptr && row->rect == p.rect && row->primary == p.primary &&
           row->rotation == p.rotation &&
           same_refresh_ratio(p.refresh_numerator, p.refresh_denominator, row->refresh_numerator,
                              row->refresh_denominator);
  });
}

// Waits until two reads 100 ms apart show the same physical layout and none of the session's
// virtual monitors; after a restore also the saved layout. The settled list, or a failure with
// stage `label`.
std::expected<display::DisplayList, MappingError> settle_wait(internal::SessionState& session,
                                                              MappingStage label,
                                                              bool after_restore) {
  core::Clock& clock = *session.env.clock;
  // Fixed once from the number of the session's connectors; later polls do not extend it.
  const core::TimePoint deadline =
      clock.now() + std::chrono::seconds(topology_budget_seconds(session.connectors.size()));
  std::optional<display::DisplayList> previous;
  for (;;) {
    auto read = display::read_displays(false, *session.env.display_config, clock);
    if (!read && read.error().is_transient()) {
      return std::unexpected(MappingError(label, read.error().to_display()));
    }
    if (!read) {
      previous.reset();  // an identity not yet published: not settled
    } else if (std::ranges::any_of(*read, [&](const display::Display& d) {
                 return d.virtual_display &&
                        std::ranges::find(session.connectors, d.connector_index) !=
                            session.connectors.end();
               })) {
      // One of the session's own monitors is still listed. Forgetting the earlier read means the
      // two matching reads must follow each other with no such read between them.
      previous.reset();
    } else {
      display::DisplayList rows = display::physical_displays(std::move(*read));
      // An empty list skips this test, so two reads in a row without any physical display still
      // settle instead of running into the timeout.
      if (after_restore && !session.saved_displays.empty() && !rows.empty() &&
          saved_layout_disturbed(session.saved_displays, rows, false)) {
        previous.reset();
      } else if (previous && same_layout(*previous, rows)) {
        return rows;
      } else {
        // The first usable read, or one that differs, becomes the new reference: layouts A, B, B
        // read at about 0, 100 and 200 ms settle on the third read.
        previous = std::move(rows);
      }
    }
    // Tested after the read, so at least one read is made and a match on the last one succeeds
    // even if the deadline has passed.
    if (clock.now() >= deadline) {
      return std::unexpected(MappingError(label, "display topology did not settle before timeout"));
    }
    clock.sleep_for(kSettlePoll);
  }
}

// False for a session that acquired none of these, and again after a completed stop, which empties
// each of them on its way.
bool holds_anything(const internal::SessionState& session) {
  return session.virtual_device || session.session_gate ||
         std::ranges::any_of(session.groups, [](const MappingGroupRuntime& g) {
           return g.snapshot.has_value() || g.renderer.has_value();
         });
}

// While the session holds its device, only its own virtual monitors can lack a published
// identity (the gate admits one session), and they are being removed: such a read finds nothing
// to bring back and is no failure of the stop.
bool own_identity_pending(const internal::SessionState& session,
                          const display::DisplayReadError& error) {
  return error.kind() == display::DisplayReadError::Kind::IdentityPending &&
         session.virtual_device.has_value();
}

// The window migration's environment for the stop: its display read takes the session's own
// pending identities as no displays.
window_migration::WindowEnvironment stop_window_environment(const internal::SessionState& session) {
  window_migration::WindowEnvironment env = session.env.windows;
  // Holds the session by reference, so the environment must not outlive it. Whether the device is
  // still held is looked up at each read, not when the lambda is made.
  env.read_displays = [&session, read = session.env.windows.read_displays]()
      -> std::expected<display::DisplayList, display::DisplayReadError> {
    auto displays = read();
    if (displays || !own_identity_pending(session, displays.error())) return displays;
    diagnostics::log_event(diagnostics::Level::Info, "mapping", "windows-stop", std::nullopt,
                           "physical window snapshot skipped: " + displays.error().to_display());
    return display::DisplayList{};
  };
  return env;
}

// Adds its failure to the list instead of returning it. A successful apply is followed by a wait
// until the saved layout reads back steadily; a failed apply skips that wait.
void restore_layout(internal::SessionState& session, std::vector<std::string>& failures) {
  if (auto restored = restore_topology(*session.env.display_config, *session.env.clock,
                                       diagnostics_topology_log(), session.saved_displays);
      !restored) {
    failures.push_back("topology-restore: " + restored.error().to_display());
    return;
  }
  if (auto settled = settle_wait(session, MappingStage::TopologyRestore, true); !settled) {
    failures.push_back("topology-restore: " + settled.error().to_display());
  }
}

}  // namespace

// `rollback` only reaches the window scanner's stop; the order of the teardown is the same for
// both values. All collected failures come back as one error of stage Stop.
std::expected<void, MappingError> stop_mapping_session(MappingSession& mapping_session,
                                                       bool rollback) {
  internal::SessionState* state = session_state(mapping_session);
  if (state == nullptr || !holds_anything(*state)) return {};
  internal::SessionState& session = *state;
  std::vector<std::string> failures;

  std::vector<window_migration::GroupMigration> migrations;
  for (MappingGroupRuntime& group : session.groups) {
    // Moved out of the group, so a later stop cannot hand over the same migration twice.
    std::optional<window_migration::WindowMigration> migration =
        std::exchange(group.snapshot, std::nullopt);
    if (!migration) continue;
    migrations.push_back({group.target_id.value_or(""), group.group_id(), std::move(*migration)});
  }
  window_migration::WindowTransferPlan windows = window_migration::stop_window_scanner(
      stop_window_environment(session), std::move(migrations), rollback);

  // All renderers begin to shut down at once, last group first; then each is joined.
  for (MappingGroupRuntime& group : std::views::reverse(session.groups)) {
    if (!group.renderer) continue;
    trace_renderer_lifecycle("request-stop owner=" + group.renderer->debug_owner());
    group.renderer->signal_stop();
  }
  for (MappingGroupRuntime& group : std::views::reverse(session.groups)) {
    if (!group.renderer) continue;
    // The handle leaves the group before the stop is requested, so it is destroyed at the end of
    // this pass even when the stop fails.
    std::optional<RendererHandle> renderer = std::exchange(group.renderer, std::nullopt);
    if (auto stopped = renderer->request_stop(); !stopped) {
      failures.push_back("group " + std::to_string(group.group_id()) +
                         " renderer-stop: " + stopped.error());
    }
  }

  // Read while the device is still held, because the transfer has to see the virtual monitors that
  // the windows are leaving.
  auto transfer_read =
      display::read_displays(false, *session.env.display_config, *session.env.clock);
  if (!transfer_read) {
    if (own_identity_pending(session, transfer_read.error())) {
      diagnostics::log_event(diagnostics::Level::Info, "mapping", "windows-transfer", std::nullopt,
                             "windows transfer skipped: " + transfer_read.error().to_display());
    } else {
      failures.push_back("windows-transfer topology read: " + transfer_read.error().to_display());
    }
  }
  window_migration::transfer_windows_from_virtual(
      windows, transfer_read ? *transfer_read : display::DisplayList{});

  session.virtual_device.reset();  // SwDeviceClose: Windows removes the virtual monitors

  // The monitors may stay listed for a while after the device closes, so the layout is judged only
  // once it has settled.
  auto settled = settle_wait(session, MappingStage::Remove, false);
  bool restore = false;
  if (!settled) {
    failures.push_back("remove: " + settled.error().to_display());
    // Without a settled list the layout is unknown, so the restore is tried anyway.
    restore = true;
  } else if (!session.saved_displays.empty() && !settled->empty()) {
    // Reached only when both lists have entries; otherwise there is nothing to compare and no
    // restore is made.
    restore = saved_layout_disturbed(session.saved_displays, *settled, true);
  }
  if (restore) restore_layout(session, failures);

  // Read afresh, because a restore may have changed the displays since `settled` was taken.
  auto restore_read = display::read_displays(true, *session.env.display_config, *session.env.clock);
  if (!restore_read)
    failures.push_back("windows-restore topology read: " + restore_read.error().to_display());
  if (auto failed = window_migration::restore_windows_to_physical(
          std::move(windows), restore_read ? *restore_read : display::DisplayList{}))
    failures.push_back(std::move(*failed));

  // Held until the last display and window change is done, so the next session does not start in
  // the middle of this one's restore.
  session.session_gate.reset();  // from here another session can start

  if (failures.empty()) return {};
  // Joined in the order the failures happened, for example "remove: a; topology-restore: b".
  std::string message;
  for (const std::string& failure : failures) {
    if (!message.empty()) message += "; ";
    message += failure;
  }
  return std::unexpected(MappingError(MappingStage::Stop, std::move(message)));
}

std::expected<void, MappingError> cli_stop_mapping_session(MappingSession& session) {
  return stop_mapping_session(session, false);
}

// Ends a session that was not stopped explicitly; after a completed stop the call finds nothing
// held and returns at once. The error is dropped, since a destructor has no way to return it.
MappingSession::~MappingSession() {
  if (!state_) return;
  (void)stop_mapping_session(*this, false);
  state_->groups.clear();  // a renderer still held stops with its handle
  state_->virtual_device.reset();
  state_->session_gate.reset();
}

}  // namespace vorn::mapping
