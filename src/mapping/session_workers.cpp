/*
 * Runs the controller's slow stop and recovery work and hands each outcome back as a message. A
 * recovery stops the old renderer, polls until the displays are ready, points the window scanner
 * at them, runs a renderer attempt and checks the topology once more before it counts as done. The
 * job owns the group's runtime meanwhile, and the result carries it back on success and failure
 * alike. Cancellation is cooperative: the steps ask one shared test, built from two flags and the
 * desktop state.
 */
#include "mapping/session_workers.h"

#include <chrono>

#include "diagnostics/logger.h"
#include "topology/renderer_topology.h"
#include "topology/topology_apply.h"
#include "window_migration/window_migration.h"

namespace vorn::mapping {

using renderer_host::cleanup_incomplete_suffix;
using renderer_host::RendererAttempt;
using renderer_host::RendererEventGate;
using renderer_host::RendererNotice;
using renderer_host::RendererStartEnvironment;
using renderer_host::run_renderer_attempt;
using topology::check_recovery_topology;
using topology::find_group_virtual_display;
using topology::renderer_topology_ready;
namespace {

using namespace std::chrono_literals;
using diagnostics::Level;

// A recovered renderer gets its own first-frame budget, counted from the attempt.
constexpr core::Duration kRecoveryFirstFrameBudget = 30s;
constexpr core::Duration kTopologyPoll = 100ms;

void report(const ControllerSender& controller, RecoveryResult result) {
  (void)controller.send(ControllerMessage{ControllerMessage::RecoveryReturned{std::move(result)}});
}

// The outcome of a failed renderer attempt of a recovery.
MappingError recovery_attempt_error(std::uint32_t group_id, const RendererAttempt& attempt) {
  // Only a Recoverable attempt is marked retryable here. Ready is listed to complete the switch;
  // the caller filters it out before calling.
  switch (attempt.kind) {
    case RendererAttempt::Kind::Cancelled: {
      MappingError error(MappingStage::Cancelled, group_id, "renderer recovery was cancelled");
      // The cancellation stays the main error; a failed cleanup is only noted on it.
      if (!attempt.cleanup) error.note_rollback_text(attempt.cleanup.error());
      return error;
    }
    case RendererAttempt::Kind::Recoverable: {
      MappingError error(MappingStage::FirstFrame, group_id, attempt.text);
      error.retryable = true;
      return error;
    }
    case RendererAttempt::Kind::Fatal:
    case RendererAttempt::Kind::Ready: break;
  }
  return MappingError(MappingStage::FirstFrame, group_id, attempt.text);
}

// Steps 2 to 13 of a recovery; the error that ended it, if any. `observed` and the runtime are
// filled as far as the recovery got.
std::optional<MappingError> recover(RecoveryJob& job, std::optional<display::DisplayList>& observed,
                                    const RendererStartEnvironment& env) {
  core::Clock& clock = *env.clock;
  MappingGroupRuntime& runtime = job.runtime;
  // Reads the flags and the desktop word anew at each call, so a change in the middle of the
  // recovery is seen at the next step.
  const auto should_stop = [&job] {
    return recovery_should_stop(*job.cancellation, *job.cancel, job.desktop_word.get(),
                                job.capture_allowed, job.revision);
  };
  // Comes before the target test, so a stream-only group also has its renderer stopped before the
  // error is returned.
  if (auto stopped = stop_group_renderer(runtime); !stopped) return stopped.error();
  if (!runtime.target_id) {
    return MappingError(MappingStage::Recovery, job.group_id, "stream-only group has no renderer");
  }

  const core::TimePoint started = clock.now();
  display::DisplayList displays;
  for (;;) {
    // Asked before and after the read, because the read itself can take time. Running past the
    // attempt deadline is reported as a cancellation too, not as a separate timeout error.
    const auto over = [&] { return should_stop() || clock.now() >= job.attempt_deadline; };
    if (over()) return MappingError::cancelled();
    auto read = env.read_displays();
    if (over()) return MappingError::cancelled();
    if (!read && read.error().is_transient()) {
      return MappingError(MappingStage::Recovery, job.group_id, read.error().to_display());
    }
    // A list that is not ready yet does not end the recovery; the loop sleeps 100 ms and reads
    // again until the deadline.
    if (read &&
        renderer_topology_ready(*read, *runtime.target_id, job.group_id, runtime.ready.mode)) {
      displays = std::move(*read);
      break;
    }
    clock.sleep_for(kTopologyPoll);
  }
  log_recovery_phase(job.group_id, "topology-ready", started, clock);

  auto target = display::resolve_physical_display(displays, *runtime.target_id);
  if (!target) return MappingError(MappingStage::Target, job.group_id, target.error());
  // The pointer is dereferenced without a test, so the loop above must only be left with a list
  // that contains this group's virtual display.
  const display::Display source = *find_group_virtual_display(displays, job.group_id);
  // Set before the attempt, so the controller gets the physical displays even when a later step
  // fails.
  observed = display::physical_displays(displays);
  if (runtime.snapshot) {
    if (auto updated = window_migration::update_window_scanner(*runtime.snapshot, *target, source);
        !updated)
      return MappingError(MappingStage::WindowScanner, job.group_id, updated.error());
  }
  // Last chance to leave before a new renderer is started and would have to be stopped again.
  if (should_stop()) return MappingError::cancelled();

  auto gate = std::make_shared<RendererEventGate>(job.event_sink.notices(), job.group_id);
  // The budget starts now and does not depend on `attempt_deadline`: if the topology became ready
  // with 1 s left, the renderer still gets its full 30 s.
  RendererAttempt attempt =
      run_renderer_attempt(gate, *target, source, clock.now() + kRecoveryFirstFrameBudget,
                           should_stop, runtime.rendering, env);
  if (attempt.kind != RendererAttempt::Kind::Ready)
    return recovery_attempt_error(job.group_id, attempt);
  runtime.renderer.reset();
  runtime.renderer.emplace(std::move(*attempt.handle));
  runtime.gate = gate;  // stays Buffering until the controller takes the group back

  // The displays are read again, because the topology can change while the renderer is waiting for
  // its first frame.
  auto check = check_recovery_topology(env.read_displays(), *target, source, job.group_id);
  std::optional<MappingError> error;
  // A stop request wins over a passed check and over a retryable failure, but a failure that is
  // not retryable is still reported as itself.
  if (should_stop()) {
    error = check || check.error().retryable ? MappingError::cancelled()
                                             : MappingError::from_topology(check.error());
  } else if (!check) {
    error = MappingError::from_topology(check.error());
  }
  if (error) {
    // The new renderer is already stored in the runtime, so it must be stopped here; otherwise a
    // failed recovery would hand back a running one.
    if (auto stopped = stop_group_renderer(runtime); !stopped) {
      error->note_rollback_failure(stopped.error());
    }
    return error;
  }
  observed = display::physical_displays(*check);
  // Updated only after the final check, so a failed recovery leaves the earlier ready values in
  // place.
  runtime.ready.source = source.id;
  runtime.ready.device = source.device_name;
  runtime.ready.sunshine_id = source.sunshine_id;
  log_recovery_phase(job.group_id, started, clock);
  return std::nullopt;
}

}  // namespace

bool recovery_should_stop(const StartupCancellation& cancellation, const std::atomic<bool>& cancel,
                          const DesktopRevision* desktop_word, bool capture_allowed,
                          std::uint64_t revision) {
  if (cancellation.cancelled.load() || cancel.load()) return true;
  // Permission and revision must both match. A job begun with capture allowed at revision 7 stops
  // when the word reads allowed at revision 8, so a change that was undone in between still counts
  // if it moved the revision.
  return read_desktop_state(desktop_word) != DesktopState{capture_allowed, revision};
}

// The run's own first error takes precedence and a failed stop is noted on it; the stop's failure
// becomes the main error only when there was none before.
void stop_session_worker(ActiveRun run, ControllerSender controller) {
  auto stopped = stop_mapping_session(run.session, false);
  std::optional<MappingError> error = std::exchange(run.first_error, std::nullopt);
  if (!error && !stopped) {
    error = std::move(stopped.error());
  } else if (error && !stopped) {
    error->note_rollback_failure(stopped.error());
  }
  (void)controller.send(
      ControllerMessage{ControllerMessage::StopFinished{std::move(error), run.session_id}});
}

void recover_group_worker(RecoveryJob job, RendererStartEnvironment env) {
  std::optional<display::DisplayList> observed;
  std::optional<MappingError> error;
  if (job.release_only) {
    if (auto stopped = stop_group_renderer(job.runtime); !stopped) error = stopped.error();
  } else {
    error = recover(job, observed, env);
  }
  // The runtime is moved back whatever happened, together with the job's revision, generation and
  // group id, so the controller can match the result to its request.
  report(job.controller, RecoveryResult{std::move(job.runtime), std::move(observed),
                                        std::move(error), job.capture_allowed, job.revision,
                                        job.generation, job.group_id, false, job.release_only});
}

// Keeps the result's existing error and notes a failed stop on it, so the cause of the failed
// recovery is not overwritten.
void recovery_cleanup_worker(ControllerSender controller, RecoveryResult result) {
  if (auto stopped = stop_group_renderer(result.runtime); !stopped) {
    if (!result.error) {
      result.error = stopped.error();
    } else {
      result.error->note_rollback_failure(stopped.error());
    }
  }
  result.must_return = true;
  report(controller, std::move(result));
}

void forward_session_event(const ControllerSender& controller,
                           diagnostics::MappingSessionId session_id, std::uint64_t generation,
                           MappingEvent event) {
  if (const auto* progress = std::get_if<MappingEvent::Progress>(&event.value)) {
    diagnostics::log_event(Level::Debug, "mapping", "topology", session_id, progress->text);
    return;
  }
  // `notice` points into `event`, so the logging has to finish before the event is moved into the
  // message below.
  if (const auto* notice = std::get_if<MappingEvent::GroupNotice>(&event.value)) {
    const std::string group = "group " + std::to_string(notice->group_id) + ": ";
    if (std::holds_alternative<RendererNotice::TopologyLost>(notice->notice.value)) {
      diagnostics::log_event(Level::Warn, "renderer", "topology-lost", session_id,
                             group + "desktop duplication topology was lost");
    } else if (const auto* error = std::get_if<RendererNotice::Error>(&notice->notice.value)) {
      diagnostics::log_event(Level::Error, "renderer", "renderer", session_id, group + error->text);
    }
  }
  (void)controller.send(
      ControllerMessage{ControllerMessage::Mapping{std::move(event), generation}});
}

MappingEventSink forward_session_events(ControllerSender controller,
                                        diagnostics::MappingSessionId session_id,
                                        std::uint64_t generation) {
  // The sink owns its copy of the controller sender and stamps the same session id and generation
  // on each event it forwards.
  return MappingEventSink(
      [controller = std::move(controller), session_id, generation](MappingEvent event) {
        forward_session_event(controller, session_id, generation, std::move(event));
      });
}

std::string recovery_phase_message(std::uint32_t group_id, std::string_view phase,
                                   core::Duration elapsed) {
  // Whole milliseconds, with any fraction cut off: group 2 after 1.5 s in phase "topology-ready"
  // gives "group 2: topology-ready elapsed_ms=1500".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return "group " + std::to_string(group_id) + ": " + std::string(phase) +
         " elapsed_ms=" + std::to_string(ms);
}

void log_recovery_phase(std::uint32_t group_id, std::string_view phase, core::TimePoint started,
                        core::Clock& clock) {
  diagnostics::log_event(diagnostics::Level::Info, "mapping", "recovery-phase", std::nullopt,
                         recovery_phase_message(group_id, phase, clock.now() - started));
}

// A recovery passes the same `started` to both of its phases, so this figure includes the topology
// wait: ready at 400 ms and first frame 1700 ms later logs 2100.
void log_recovery_phase(std::uint32_t group_id, core::TimePoint started, core::Clock& clock) {
  log_recovery_phase(group_id, "first-frame-ready", started, clock);
}

}  // namespace vorn::mapping
