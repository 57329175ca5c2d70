/*
 * Keeps one recovery record per mirror group and drives it from loss of capture to a restored
 * renderer or a pause. queue_recovery and apply_desktop_state mark records due,
 * start_background_recovery hands the group's runtime to a worker, and retain_session_for_recovery
 * takes it back and settles the record. The in_flight map shows which groups are out with a worker
 * and holds the flag that cancels each one. A desktop change must go through apply_desktop_state
 * before any worker starts. The reconnect of a failed start is separate and only resends the
 * request.
 */
#include "controller/recovery.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "controller/internal/fatal.h"
#include "diagnostics/logger.h"
#include "mapping/mapping_session.h"

namespace vorn::controller {

using namespace std::chrono_literals;
using diagnostics::Level;
using mapping::ActiveRun;
using mapping::ControllerMessage;
using mapping::ControllerRequest;
using mapping::DesktopState;
using mapping::MappingError;
using mapping::MappingGroupRuntime;
using mapping::RecoveryRecord;
using mapping::RecoveryResult;

namespace {

// The fifth attempt inside one window is refused; release-only workers are not counted as
// attempts.
constexpr std::size_t kAttemptsPerWindow = 4;
constexpr core::Duration kAttemptWindow = 30s;
constexpr core::Duration kAttemptBudget = 30s;
constexpr core::Duration kRetryStep = 500ms;

void log(const ActiveRun& run, Level level, std::string_view stage, std::string message) {
  diagnostics::log_event(level, "controller", stage, run.session_id, std::move(message));
}

std::string group_text(std::uint32_t group_id, std::string_view text) {
  return "group " + std::to_string(group_id) + ": " + std::string(text);
}

bool stopping(const ActiveRun& run) { return run.cancellation->cancelled.load(); }

const MappingGroupRuntime* find_group(const ActiveRun& run, std::uint32_t group_id) {
  for (const MappingGroupRuntime& group : run.session.groups()) {
    if (group.group_id() == group_id) return &group;
  }
  return nullptr;
}

// An attempt counts while it is less than 30 whole seconds old.
bool in_window(core::TimePoint attempt, core::TimePoint now) {
  // The age is floored, so an attempt 29.9 seconds old still counts and one exactly 30 seconds old
  // does not.
  return std::chrono::floor<std::chrono::seconds>(now - attempt) < kAttemptWindow;
}

std::size_t attempts_in_window(const RecoveryRecord& record, core::TimePoint now) {
  return static_cast<std::size_t>(std::ranges::count_if(
      record.attempts, [now](core::TimePoint attempt) { return in_window(attempt, now); }));
}

// An empty result leaves the record without a timed retry, so it waits until a later event sets
// one.
std::optional<core::TimePoint> now_if(bool allowed, core::TimePoint now) {
  if (allowed) return now;
  return std::nullopt;
}

// A record due at once, as a new one or after a desktop change.
RecoveryRecord fresh_record(std::uint32_t group_id, bool capture_allowed, core::TimePoint now) {
  // renderer_live starts false whatever the group holds; callers set it from the group's renderer
  // afterwards.
  return RecoveryRecord{.group_id = group_id,
                        .attempts = {},
                        .pause_reason = std::nullopt,
                        .retry_at = now_if(capture_allowed, now),
                        .auto_retry = true,
                        .renderer_live = false,
                        .restored = false};
}

void clear_frame_rate(ControllerUi& ui, std::uint32_t group_id) {
  post_controller_status(ui, {ControllerStatus::FrameRate{std::nullopt, group_id}});
}

// A live renderer makes a record due even without a retry time, because it must be rebuilt or
// released first.
bool due(const RecoveryRecord& record, core::TimePoint now) {
  return record.renderer_live || (record.retry_at && *record.retry_at <= now);
}

// The due record without a worker that goes first: no retry time before any retry time, then
// the earlier one; on equal keys the map's order lets the lower group id win.
RecoveryRecord* select_due(ActiveRun& run, core::TimePoint now) {
  // Pairs compare the flag first and false sorts before true, so a record that is due only through
  // its live renderer beats every timed one.
  const auto key = [](const RecoveryRecord& record) {
    return std::pair(record.retry_at.has_value(), record.retry_at.value_or(core::TimePoint{}));
  };
  RecoveryRecord* selected = nullptr;
  for (auto& [group_id, record] : run.recoveries) {
    if (run.in_flight.contains(group_id) || !due(record, now)) continue;
    // The strict comparison keeps the earlier map entry when keys are equal.
    if (selected == nullptr || key(record) < key(*selected)) selected = &record;
  }
  return selected;
}

// No code here erases a record, so a worker's result without one means the bookkeeping is broken
// and the process ends.
RecoveryRecord& record_of(ActiveRun& run, std::uint32_t group_id) {
  const auto found = run.recoveries.find(group_id);
  if (found == run.recoveries.end()) internal::fatal_internal_error("completed recovery");
  return found->second;
}

// Moves the group's runtime out of the session and into a job. From here until the result is taken
// back, the in_flight entry is what keeps a second worker from being started for the same group.
void start_worker(ActiveRun& run, RecoveryRecord& record, bool release_only,
                  core::TimePoint deadline, DesktopState desktop,
                  const std::shared_ptr<mapping::DesktopRevision>& desktop_word,
                  const mapping::ControllerSender& controller, const RecoveryEnvironment& env,
                  ControllerUi& ui) {
  const std::uint32_t g = record.group_id;
  MappingGroupRuntime runtime = mapping::take_recovery_group(run.session, g);
  // The flag is shared: the map's copy lets queue_recovery cancel the worker, and the job carries
  // the other.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  run.in_flight[g] = cancel;
  log(run, Level::Info, "renderer-recovery",
      group_text(g, "background attempt " +
                        std::to_string(attempts_in_window(record, env.clock->now())) +
                        ", desktop revision " + std::to_string(desktop.revision)));
  // The job carries the desktop state and run generation it started under, which are compared on
  // its return to tell a valid result from a stale one.
  env.workers->spawn_recovery(mapping::RecoveryJob{.controller = controller,
                                                   .runtime = std::move(runtime),
                                                   .attempt_deadline = deadline,
                                                   .capture_allowed = desktop.capture_allowed,
                                                   .revision = desktop.revision,
                                                   .event_sink = run.event_sink,
                                                   .cancellation = run.cancellation,
                                                   .cancel = std::move(cancel),
                                                   .desktop_word = desktop_word,
                                                   .generation = run.generation,
                                                   .group_id = g,
                                                   .release_only = release_only});
  publish_mapping_status(run, desktop.capture_allowed, ui);
}

// A cancelled attempt that left nothing to clean up. For a valid result neither the run nor the
// worker was cancelled, so record_failure reads this as the time budget running out.
bool clean_cancellation(const MappingError& error) {
  return error.stage == mapping::MappingStage::Cancelled && !error.cleanup_incomplete;
}

// Settles a failed attempt in one of three ways: a timed retry, a wait for the next desktop
// change, or a stop of automatic retries when the error is not retryable or cleanup is incomplete.
void record_failure(ActiveRun& run, std::uint32_t g, const MappingError& error,
                    bool capture_allowed, core::Clock& clock, ControllerUi& ui) {
  RecoveryRecord& record = record_of(run, g);
  const bool budget_over = clean_cancellation(error);
  const core::TimePoint now = clock.now();
  record.restored = false;
  record.pause_reason = budget_over ? std::string(kRecoveryBudgetText) : error.to_display();
  // After a spent budget auto_retry stays true but no time is set, so only a desktop change, which
  // resets such records, brings the group back by itself.
  record.auto_retry = !error.cleanup_incomplete && (error.retryable || budget_over);
  record.retry_at = std::nullopt;
  if (record.auto_retry && !budget_over) {
    // The delay grows with the attempts still in the window: one gives 500 ms, three give 1.5 s.
    // The lower bound of one keeps a delay even when all attempts have aged out.
    const auto steps = std::max<std::size_t>(1, attempts_in_window(record, now));
    record.retry_at = now + kRetryStep * static_cast<int>(steps);
  }
  if (record.retry_at) {
    log(run, Level::Warn, "renderer-retry", group_text(g, *record.pause_reason));
  } else {
    log(run, Level::Error, "renderer-recovery-failed", group_text(g, *record.pause_reason));
  }
  publish_mapping_status(run, capture_allowed, ui);
}

// An error of a worker that returned while the run is stopping: kept for the stop's report
// unless the attempt left nothing behind and may simply be tried again.
void note_stopping_error(ActiveRun& run, MappingError error) {
  if (error.retryable && !error.cleanup_incomplete) return;
  // The first error stays the reported one; later ones are attached to it as rollback failures.
  if (!run.first_error) {
    run.first_error = std::move(error);
  } else {
    run.first_error->note_rollback_failure(error);
  }
}

}  // namespace

RecoveryEnvironment system_recovery_environment() {
  return {&core::steady_clock(), &detached_recovery_workers()};
}

// Tells the controller thread how long it may wait. Groups with a worker are skipped, since their
// next step comes from the worker's result and a past time would otherwise wake the thread again
// and again.
std::optional<core::TimePoint> next_recovery_deadline(const ActiveRun& run, core::Clock& clock) {
  if (stopping(run)) return std::nullopt;
  std::optional<core::TimePoint> next;
  for (const auto& [group_id, record] : run.recoveries) {
    if (run.in_flight.contains(group_id)) continue;
    const std::optional<core::TimePoint> at =
        record.renderer_live ? std::optional(clock.now()) : record.retry_at;
    if (at && (!next || *at < *next)) next = at;
  }
  return next;
}

// Creates the group's record or marks the existing one due, and cancels a worker already running
// for it. An existing record keeps its attempts, so repeated losses still run into the attempt
// limit.
void queue_recovery(ActiveRun& run, std::uint32_t group_id, bool capture_allowed,
                    core::Clock& clock, ControllerUi& ui) {
  const MappingGroupRuntime* group = find_group(run, group_id);
  if (group == nullptr) internal::fatal_internal_error("queued recovery");
  if (!group->target_id) return;  // stream-only: nothing to recover
  const core::TimePoint now = clock.now();
  // try_emplace leaves an existing record untouched, so the fresh one is used only on the first
  // loss.
  auto [found, inserted] =
      run.recoveries.try_emplace(group_id, fresh_record(group_id, capture_allowed, now));
  RecoveryRecord& record = found->second;
  if (inserted) {
    // The frame rate is cleared only when capture was working until now, not on each repeated
    // loss.
    clear_frame_rate(ui, group_id);
  } else if (record.restored) {
    clear_frame_rate(ui, group_id);
    record.restored = false;
    record.retry_at = now_if(capture_allowed, now);
  }
  record.renderer_live = group->renderer.has_value();
  if (const auto worker = run.in_flight.find(group_id); worker != run.in_flight.end()) {
    *worker->second = true;
    // The cancelled worker's result will not be applied: have the group tried again once it is
    // back, or it would wait for a desktop change that may never come.
    if (record.auto_retry && capture_allowed) record.retry_at = now;
    // The group stays in in_flight until its cancelled worker has returned, so the retry time set
    // above cannot start a second one beside it.
    return;
  }
  // Without permission to capture, the renderer is released rather than rebuilt;
  // start_background_recovery clears this time when it starts the release.
  if (!capture_allowed && record.renderer_live) record.retry_at = now;
}

void apply_desktop_state(ActiveRun* run, const mapping::DesktopRevision* desktop_word,
                         DesktopState& last_desktop, core::Clock& clock, ControllerUi& ui) {
  const DesktopState desktop = mapping::read_desktop_state(desktop_word);
  if (desktop == last_desktop) return;
  // Stored even when there is no run or it is stopping, so a later run does not react to an old
  // change.
  last_desktop = desktop;
  if (run == nullptr || stopping(*run)) return;
  const bool allowed = desktop.capture_allowed;
  log(*run, Level::Info, "desktop-state",
      std::string("capture_allowed=") + (allowed ? "true" : "false") +
          ", revision=" + std::to_string(desktop.revision));
  const core::TimePoint now = clock.now();
  for (const MappingGroupRuntime& group : run->session.groups()) {
    const std::uint32_t g = group.group_id();
    // Runs before the reset below, because it creates a missing record and cancels a worker that
    // started under the old desktop state.
    queue_recovery(*run, g, allowed, clock, ui);
    const auto found = run->recoveries.find(g);
    if (found == run->recoveries.end()) continue;  // stream-only
    RecoveryRecord& record = found->second;
    // The reset also empties the attempts, so a desktop change gives the group four new ones. A
    // record with auto_retry off keeps its pause reason.
    if (record.auto_retry) record = fresh_record(g, allowed, now);
    // Set again because a fresh record always starts with false.
    record.renderer_live = group.renderer.has_value();
    if (!allowed && record.renderer_live && !run->in_flight.contains(g)) record.retry_at = now;
  }
  if (!run->recoveries.empty()) publish_mapping_status(*run, allowed, ui);
}

// Leaves renderer_live alone: a record with a live renderer stays due, and auto_retry being off
// turns its next worker into a release.
void pause_recoveries(ActiveRun& run, std::string_view monitor_failure) {
  for (auto& [group_id, record] : run.recoveries) {
    record.restored = false;
    record.pause_reason = std::string(monitor_failure);
    record.auto_retry = false;
    record.retry_at = std::nullopt;
  }
}

// Picks the first due record and decides between a rebuild, which costs an attempt, and a release,
// which does not. A record at its limit is paused, and a renderer it still has is released.
void start_background_recovery(ActiveRun& run,
                               const std::shared_ptr<mapping::DesktopRevision>& desktop_word,
                               const DesktopState& last_desktop,
                               const mapping::ControllerSender& controller,
                               const RecoveryEnvironment& env, ControllerUi& ui) {
  if (stopping(run)) return;
  const core::TimePoint now = env.clock->now();
  RecoveryRecord* selected = select_due(run, now);
  if (selected == nullptr) return;
  const DesktopState desktop = mapping::read_desktop_state(desktop_word.get());
  // Starting now would give the worker a state that apply_desktop_state is about to replace, and
  // its result would come back stale.
  if (desktop != last_desktop) return;  // apply_desktop_state sees the change first
  RecoveryRecord& record = *selected;
  const std::uint32_t g = record.group_id;

  // A live renderer is only released when capture is not allowed, when automatic retries are off,
  // or when the record is paused with no retry time.
  bool release = record.renderer_live && (!desktop.capture_allowed || !record.auto_retry ||
                                          (!record.retry_at && record.pause_reason));
  if (!release) {
    record.retry_at = std::nullopt;
    // Old attempts go first, so the size checked next is the number inside the window.
    std::erase_if(record.attempts,
                  [now](core::TimePoint attempt) { return !in_window(attempt, now); });
    if (record.attempts.size() >= kAttemptsPerWindow) {
      // The retry time is already cleared but auto_retry is kept, so the pause holds until a
      // desktop change resets the record.
      record.pause_reason = std::string(kRecoveryLimitText);
      log(run, Level::Warn, "renderer-recovery-paused", group_text(g, kRecoveryLimitText));
      if (!record.renderer_live) {
        publish_mapping_status(run, desktop.capture_allowed, ui);
        return;
      }
      release = true;
    } else {
      // Counted at the start, so record_failure already includes this attempt when it works out
      // the delay.
      record.attempts.push_back(now);
      record.pause_reason = std::nullopt;
      record.renderer_live = false;
      start_worker(run, record, false, now + kAttemptBudget, desktop, desktop_word, controller, env,
                   ui);
      return;
    }
  }
  record.renderer_live = false;
  record.retry_at = std::nullopt;
  // The deadline is the current time because a release gets no time budget.
  start_worker(run, record, true, now, desktop, desktop_word, controller, env, ui);
}

// Settles what a worker brought back. Only a valid result may mark the group restored, but a
// runtime that must return goes back into the session even when it is stale, and its serious
// errors are still recorded.
void retain_session_for_recovery(ActiveRun* run, RecoveryResult result,
                                 const mapping::DesktopRevision* desktop_word,
                                 const mapping::ControllerSender& controller,
                                 const RecoveryEnvironment& env, ControllerUi& ui) {
  const DesktopState desktop = mapping::read_desktop_state(desktop_word);
  const std::uint32_t g = result.group_id;
  const auto worker_uncancelled = [&] {
    const auto worker = run->in_flight.find(g);
    return worker != run->in_flight.end() && !worker->second->load();
  };
  // The order matters: run is tested for null before anything reads it, the lambda included. The
  // result must come from this run, under the current desktop state, from a worker nobody
  // cancelled.
  const bool valid = run != nullptr && result.generation == run->generation && !stopping(*run) &&
                     DesktopState{result.capture_allowed, result.revision} == desktop &&
                     worker_uncancelled();
  // The in_flight entry stays in place here, so no new worker starts for the group until the
  // cleanup worker sends the result back with must_return set.
  if (!valid && !result.must_return) {
    env.workers->spawn_cleanup(controller, std::move(result));
    return;
  }
  // Resources that must return need the run they were taken from.
  if (run == nullptr || result.generation != run->generation) {
    internal::fatal_internal_error("session retained until all recovery resources return");
  }
  // Must come after the validity check, which reads the cancel flag from this entry.
  run->in_flight.erase(g);
  const bool open = valid && !result.release_only && !result.error;
  // A stale result gives back its runtime, but its observed state is dropped.
  mapping::return_recovered_group(run->session, std::move(result.runtime),
                                  valid ? std::move(result.observed) : std::nullopt, open);

  if (!result.error) {
    if (!valid) return;  // a stale success changes nothing more
    if (!result.release_only) {
      RecoveryRecord& record = record_of(*run, g);
      record.restored = true;
      record.pause_reason = std::nullopt;
      record.retry_at = std::nullopt;
      log(*run, Level::Info, "renderer-recovered",
          group_text(g, "first frame presented; virtual display retained"));
    }
    publish_mapping_status(*run, desktop.capture_allowed, ui);
    return;
  }

  MappingError& error = *result.error;
  // A stale cancellation is expected after queue_recovery cancels a worker, and the retry it set
  // must not be overwritten.
  if (clean_cancellation(error)) {
    if (stopping(*run) || !valid) return;
    record_failure(*run, g, error, desktop.capture_allowed, *env.clock, ui);
  } else if (stopping(*run)) {
    note_stopping_error(*run, std::move(error));
  } else if (valid || !error.retryable || error.cleanup_incomplete) {
    // A stale error that is retryable and fully cleaned up is dropped, so the record keeps the
    // retry time it already has. Other errors are recorded even when stale, since they switch
    // automatic retries off.
    record_failure(*run, g, error, desktop.capture_allowed, *env.clock, ui);
  }
}

// Attempts are chained through the controller's own queue: each failure sends a new Start that
// carries the next attempt number and the same cancellation record, so cancelling that record ends
// the whole chain.
bool retry_reconnect(std::uint8_t attempt, const std::vector<config::MappingGroupRequest>& groups,
                     std::string_view failure, const mapping::ControllerSender& controller,
                     ControllerUi& ui,
                     const std::shared_ptr<mapping::StartupCancellation>& cancellation) {
  if (cancellation->cancelled.load()) return false;
  if (attempt >= kReconnectAttempts) {
    diagnostics::log_event(Level::Error, "controller", "reconnect-exhausted", std::nullopt,
                           "automatic reconnect failed after " +
                               std::to_string(kReconnectAttempts) +
                               " attempts: " + std::string(failure));
    post_controller_status(ui, {summaries::reconnect_timed_out(failure)});
    return false;
  }
  const auto next = static_cast<std::uint8_t>(attempt + 1);
  diagnostics::log_event(Level::Warn, "controller", "reconnect-retry", std::nullopt,
                         "reconnect attempt " + std::to_string(attempt) +
                             " failed; retrying with attempt " + std::to_string(next) + ": " +
                             std::string(failure));
  (void)controller.send(ControllerMessage{ControllerMessage::Request{
      ControllerRequest{ControllerRequest::Start{groups, cancellation, 2, next}}}});
  return true;
}

}  // namespace vorn::controller
