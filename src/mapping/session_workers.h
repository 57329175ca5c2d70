#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "mapping/controller_records.h"
#include "renderer/renderer_launch.h"

namespace vorn::mapping {

// The thread bodies that do a session's slow work for the controller. Each reports exactly
// once on the controller channel, also on every error path; a report the controller can no
// longer receive is dropped with its resources.

// Stops the run's session and sends StopFinished with the run's first error (the stop's failure
// noted on it) or the stop's own result.
void stop_session_worker(ActiveRun run, ControllerSender controller);

// Rebuilds one mirror group's renderer after its capture was lost, or only releases it
// (`release_only`). Sends RecoveryReturned.
void recover_group_worker(RecoveryJob job, renderer_host::RendererStartEnvironment env =
                                               renderer::platform_renderer_environment());

// Stops the renderer of a recovery result the controller does not take, and sends the result
// back with `must_return` set.
void recovery_cleanup_worker(ControllerSender controller, RecoveryResult result);

// A stop request, a worker cancel or a desktop that moved on since the attempt began.
bool recovery_should_stop(const StartupCancellation& cancellation, const std::atomic<bool>& cancel,
                          const DesktopRevision* desktop_word, bool capture_allowed,
                          std::uint64_t revision);

// "group <id>: <phase> elapsed_ms=<ms>".
std::string recovery_phase_message(std::uint32_t group_id, std::string_view phase,
                                   core::Duration elapsed);
// One Info record, module "mapping", stage "recovery-phase", for a phase of a group's
// recovery ("topology-ready", "first-frame-ready").
void log_recovery_phase(std::uint32_t group_id, std::string_view phase, core::TimePoint started,
                        core::Clock& clock);
// The recovery's last phase: "first-frame-ready".
void log_recovery_phase(std::uint32_t group_id, core::TimePoint started,
                        core::Clock& clock = core::steady_clock());

// The controller's session event sink: logs renderer trouble with the run's session id and
// passes every event but Progress (which is only logged) to the controller channel.
MappingEventSink forward_session_events(ControllerSender controller,
                                        diagnostics::MappingSessionId session_id,
                                        std::uint64_t generation);
void forward_session_event(const ControllerSender& controller,
                           diagnostics::MappingSessionId session_id, std::uint64_t generation,
                           MappingEvent event);

}  // namespace vorn::mapping
