/*
 * Turns the controller's outcomes into the statuses the UI shows, and logs stops and failed
 * display reads on the way. The summary builders fix the text and flags of each headline; the
 * functions after them pick one from a run, an error or a display read and post it through
 * ControllerUi. A stop passes through here twice: begin_stop raises the cancel flags and announces
 * it, and finish_stop reports how it ended. Nothing is remembered between calls, so each result
 * depends on the arguments and, for displays, on what the reader returns.
 */
#include "controller/controller_status.h"

#include <algorithm>

#include "controller/internal/fatal.h"
#include "core/rotation.h"
#include "diagnostics/logger.h"

namespace vorn::controller {

using diagnostics::Level;
using mapping::ActiveRun;
using mapping::MappingError;
using Summary = ControllerStatus::Summary;

std::string_view run_state_label(RunState state) {
  switch (state) {
    case RunState::Starting: return "Starting";
    case RunState::Running: return "Running";
    case RunState::Degraded: return "Degraded";
    case RunState::Reconnecting: return "Reconnecting";
    case RunState::Stopping: return "Stopping";
    case RunState::Stopped: return "Stopped";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // still warn when a new state is left out.
  return "Stopped";
}

namespace summaries {
namespace {

// The last three values fill running, busy and restart_available by position, here and in the
// helpers below. Reordering those fields in Summary would swap their meaning without a compile
// error.
Summary stopped(std::string title, std::string detail = {}) {
  return {std::move(title), std::move(detail), RunState::Stopped, false, false, false};
}
Summary stopped_restartable(std::string title, std::string detail) {
  return {std::move(title), std::move(detail), RunState::Stopped, false, false, true};
}
// The state is a parameter because a reconnect attempt is busy in the same way as a first start
// but carries the Reconnecting label. That label also appears on running summaries such as
// restoring_capture, so read the flags, not the state, to tell the two apart.
Summary starting(std::string title, RunState state = RunState::Starting) {
  return {std::move(title), {}, state, false, true, false};
}
Summary running(std::string title, RunState state, std::string detail = {}) {
  return {std::move(title), std::move(detail), state, true, false, false};
}
std::string output(std::size_t position) { return "Output " + std::to_string(position); }

}  // namespace

Summary desktop_monitor_unavailable(std::string monitor_error) {
  return stopped("Desktop monitor unavailable", std::move(monitor_error));
}
Summary start_refused_without_desktop_monitor(std::string monitor_failure) {
  return stopped("Desktop monitor unavailable; restart VORN", std::move(monitor_failure));
}
Summary port_reservation_failed(std::string error) {
  return stopped("Couldn\u2019t reserve streaming ports", std::move(error));
}
Summary restart_failed(std::string error) {
  return stopped_restartable("Manual restart failed", std::move(error));
}
Summary start_begins() { return starting("Creating virtual display\u2026"); }
Summary restart_begins() { return starting("Restarting mapping\u2026"); }
// Attempt 1 reads "Reconnect attempt 1 of 2…". std::to_string widens the uint8_t to int, so it
// prints a digit and not a character.
Summary reconnect_begins(std::uint8_t attempt) {
  return starting("Reconnect attempt " + std::to_string(attempt) + " of " +
                      std::to_string(kReconnectAttempts) + "\u2026",
                  RunState::Reconnecting);
}
Summary mapping_active() { return running("Mapping is active", RunState::Running); }
Summary choose_a_display() { return stopped("Choose a display to start"); }
Summary cleanup_completed_with_errors(std::string error) {
  return stopped("Cleanup completed with errors", std::move(error));
}
Summary start_failed(std::string error) {
  return stopped("Couldn\u2019t start mapping", std::move(error));
}
Summary output_stopped(std::size_t position, std::string renderer_error) {
  return running(output(position) + " stopped unexpectedly", RunState::Degraded,
                 std::move(renderer_error));
}
// The one summary that is both running and busy: the session still exists while it is being taken
// down.
Summary stopping() {
  return {
      "Restoring windows and display topology\u2026", {}, RunState::Stopping, true, true, false};
}
Summary stopped_with_errors(std::string error_line) {
  return stopped("Mapping stopped with errors", std::move(error_line));
}
Summary display_discovery_failed(std::string error) {
  return stopped("Display discovery failed", std::move(error));
}
Summary output_needs_attention(std::size_t position, std::string pause_reason) {
  return running(output(position) + " needs attention", RunState::Degraded,
                 std::move(pause_reason));
}
Summary restoring_capture() { return running("Restoring capture\u2026", RunState::Reconnecting); }
Summary waiting_for_desktop() {
  return running("Waiting for desktop\u2026", RunState::Reconnecting);
}
// The number shown is the kReconnectAttempts limit, not a count passed in, so call this only once
// all attempts are used up. With the limit at 2, the detail begins "Automatic reconnect failed
// after 2 attempts: ".
Summary reconnect_timed_out(std::string_view error) {
  return stopped_restartable("Automatic reconnect timed out",
                             "Automatic reconnect failed after " +
                                 std::to_string(kReconnectAttempts) +
                                 " attempts: " + std::string(error));
}

}  // namespace summaries

void post_controller_status(ControllerUi& ui, ControllerStatus status) {
  ui.post(std::move(status));
}

// Only raises flags and waits for nothing, so recoveries may still be running when the summary is
// posted. The cancellation and the in-flight flags are dereferenced unchecked and must not be
// null.
void begin_stop(ActiveRun* run, ControllerUi& ui) {
  if (run == nullptr) return;
  run->cancellation->cancelled = true;
  for (auto& [group, cancel] : run->in_flight) *cancel = true;
  post_controller_status(ui, {summaries::stopping()});
}

void finish_stop(diagnostics::MappingSessionId session_id, const std::optional<MappingError>& error,
                 ControllerUi& ui) {
  if (!error) {
    diagnostics::log_event(Level::Info, "controller", "stop", session_id, "mapping stopped");
    post_controller_status(ui, {summaries::choose_a_display()});
    return;
  }
  std::string line = error->to_display();
  // A failure is logged under the stage that failed, not under "stop". This has to come before the
  // post, which moves the text away.
  diagnostics::log_event(Level::Error, "controller", mapping::stage_name(error->stage), session_id,
                         line);
  post_controller_status(ui, {summaries::stopped_with_errors(std::move(line))});
}

DisplayReader system_display_reader() {
  return [] { return display::read_displays(true); };
}

// A list that was read is posted even when busy, because Displays is a separate kind of status and
// leaves the headline alone. After a failed read no Displays status is posted.
void refresh_display_discovery(ControllerUi& ui, bool busy, const DisplayReader& read) {
  auto displays = read();
  if (displays) {
    post_controller_status(ui, {ControllerStatus::Displays{std::move(*displays)}});
    return;
  }
  std::string text = displays.error().to_display();
  diagnostics::log_event(Level::Error, "controller", "display-discovery", std::nullopt, text);
  if (!busy) post_controller_status(ui, {summaries::display_discovery_failed(std::move(text))});
}

// Picks by priority: everything restored, then a group that needs attention, then a general
// waiting text. A run without recovery records counts as restored, since all_of is true for an
// empty map.
void publish_mapping_status(const ActiveRun& run, bool capture_allowed, ControllerUi& ui) {
  const auto& records = run.recoveries;
  const bool all_restored =
      std::ranges::all_of(records, [](const auto& entry) { return entry.second.restored; });
  if (all_restored) {
    post_controller_status(ui, {summaries::mapping_active()});
    return;
  }
  // The map is ordered by group id: the lowest paused group is named.
  for (const auto& [group_id, record] : records) {
    // A record with a retry time set, or without a reason, is passed over. If that holds for all
    // of them, the summary after the loop speaks for the run.
    if (record.retry_at || !record.pause_reason) continue;
    const auto& groups = run.session.groups();
    const auto found = std::ranges::find_if(
        groups, [id = group_id](const auto& group) { return group.group_id() == id; });
    // Each record looked up here must belong to a group of the session. Without this check, an
    // unknown id would be shown as an output one past the last.
    if (found == groups.end()) {
      internal::fatal_internal_error("pending recovery belongs to an active group");
    }
    // The number comes from the group's place in the session, not from its id: with groups 7 and 3
    // in that order, a record for id 3 is found at index 1 and shown as "Output 2".
    const auto position = static_cast<std::size_t>(found - groups.begin()) + 1;
    post_controller_status(ui, {summaries::output_needs_attention(position, *record.pause_reason)});
    return;
  }
  post_controller_status(
      ui, {capture_allowed ? summaries::restoring_capture() : summaries::waiting_for_desktop()});
}

// Any route other than Mirror is written as stream_only. The refresh rate stays an unrounded
// fraction, so 1920x1080 with 60000 over 1001 gives "native=1920x1080@60000/1001". The topology
// rotation is the constant Deg0, whatever the group's own rotation is.
std::string describe_mirror_target(const config::MappingGroupRequest& group) {
  const auto* mirror = std::get_if<config::MappingRoute::Mirror>(&group.route.value);
  const std::string route = mirror ? "mirror target=" + mirror->target : "stream_only";
  const auto& mode = group.mode;
  return "group " + std::to_string(group.id) + " route=" + route +
         " native=" + std::to_string(mode.width) + "x" + std::to_string(mode.height) + "@" +
         std::to_string(mode.refresh_numerator) + "/" + std::to_string(mode.refresh_denominator) +
         " orientation=" + std::string(core::rotation_debug_name(group.rotation)) +
         " topology_rotation=" + std::string(core::rotation_debug_name(core::Rotation::Deg0));
}

}  // namespace vorn::controller
