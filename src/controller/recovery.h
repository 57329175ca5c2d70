#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "config/mapping_plan.h"
#include "controller/controller_status.h"
#include "controller/recovery_workers.h"
#include "core/clock.h"
#include "mapping/controller_records.h"

namespace vorn::controller {

// The capture recovery of a running run's mirror groups and the automatic reconnect of a failed
// start. Everything here runs on the controller thread.

// What the recovery runs on. Production: system_recovery_environment().
struct RecoveryEnvironment {
  core::Clock* clock;
  RecoveryWorkers* workers;
};

RecoveryEnvironment system_recovery_environment();

inline constexpr std::string_view kRecoveryLimitText =
    "Capture recovery limit reached (4 attempts in 30 seconds); stop and restart mapping to retry";
inline constexpr std::string_view kRecoveryBudgetText =
    "display topology did not become ready within the recovery budget";

// When the next recovery is due: a group with a live renderer at once, else the earliest retry
// time of the groups without a running worker. None while the run is stopping.
std::optional<core::TimePoint> next_recovery_deadline(const mapping::ActiveRun& run,
                                                      core::Clock& clock);

// Capture of group `group_id` was lost (topology loss, desktop change, monitor failure). Only a
// mirror group gets a record: a stream-only group has no renderer to recover.
void queue_recovery(mapping::ActiveRun& run, std::uint32_t group_id, bool capture_allowed,
                    core::Clock& clock, ControllerUi& ui);

// Re-queues every group when the desktop state moved on, resetting every record that may still
// retry by itself.
void apply_desktop_state(mapping::ActiveRun* run, const mapping::DesktopRevision* desktop_word,
                         mapping::DesktopState& last_desktop, core::Clock& clock, ControllerUi& ui);

// The desktop monitor failed: no record is retried by time or reset by a desktop change any
// more; live renderers are still released.
void pause_recoveries(mapping::ActiveRun& run, std::string_view monitor_failure);

// Starts at most one recovery worker: for the record that is due first.
void start_background_recovery(mapping::ActiveRun& run,
                               const std::shared_ptr<mapping::DesktopRevision>& desktop_word,
                               const mapping::DesktopState& last_desktop,
                               const mapping::ControllerSender& controller,
                               const RecoveryEnvironment& env, ControllerUi& ui);

// Takes one RecoveryReturned: applies a valid result, gives a stale one to the cleanup worker,
// and takes back whatever must return to the session.
void retain_session_for_recovery(mapping::ActiveRun* run, mapping::RecoveryResult result,
                                 const mapping::DesktopRevision* desktop_word,
                                 const mapping::ControllerSender& controller,
                                 const RecoveryEnvironment& env, ControllerUi& ui);

// A failed automatic reconnect with attempt `attempt`: sends the next attempt at once, or after
// the last one posts "Automatic reconnect timed out". True when it sent a new attempt.
bool retry_reconnect(std::uint8_t attempt, const std::vector<config::MappingGroupRequest>& groups,
                     std::string_view failure, const mapping::ControllerSender& controller,
                     ControllerUi& ui,
                     const std::shared_ptr<mapping::StartupCancellation>& cancellation);

}  // namespace vorn::controller
