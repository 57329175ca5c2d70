/*
 * Drives the controller's recovery of lost screen capture by hand, on one thread and a manual
 * clock. The fixture starts a run on a fake session machine; losing a group queues a record in
 * run->recoveries, and a tick turns a due record into a job for the fake workers. The test then
 * hands back a result, which restores the group, schedules a retry, pauses it or goes to the
 * cleanup worker. The run must be started before the other helpers, since they dereference it. The
 * Reconnect tests need no run: they check whether a failed reconnect sends another start request.
 */
#include "controller/recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "controller/fake_recovery_workers.h"
#include "controller/recording_controller_ui.h"
#include "mapping/fake_session_machine.h"
#include "mapping/group_renderer.h"
#include "mapping/session_workers.h"
#include "support/diagnostics_capture.h"

namespace vorn::controller {
namespace {

using namespace std::chrono_literals;
using config::MappingGroupRequest;
using mapping::ActiveRun;
using mapping::ControllerMessage;
using mapping::DesktopRevision;
using mapping::DesktopState;
using mapping::MappingError;
using mapping::MappingStage;
using mapping::RecoveryJob;
using mapping::RecoveryRecord;
using mapping::RecoveryResult;
using mapping::testing_support::FakeSessionMachine;
using mapping::testing_support::group;
using mapping::testing_support::kMonitorA;
using mapping::testing_support::kMonitorB;
using testing_support::FakeRecoveryWorkers;
using testing_support::RecordingControllerUi;
using ::vorn::test::DiagnosticsCapture;

// Jobs and results carry this number back to the run. A stale case subtracts 1 from it, and the
// resulting 6 no longer matches.
constexpr std::uint64_t kGeneration = 7;

// A macro rather than a constant, because neighbouring string literals are joined with it in the
// expected titles.
#define ELLIPSIS "\xE2\x80\xA6"

// The constructor alone yields a final error, as the NotRetryable cases below show, so the flag
// has to be set explicitly.
MappingError retryable_failure(std::uint32_t group_id) {
  MappingError error(MappingStage::FirstFrame, group_id, "access lost");
  error.retryable = true;
  return error;
}

// A running run on the fake machine, driven by hand: the test plays the recovery workers and the
// desktop monitor (capture allowed at revision 1 to begin with).
class Recovery : public testing::Test {
 protected:
  void start(std::vector<MappingGroupRequest> groups) {
    auto cancellation = std::make_shared<mapping::StartupCancellation>();
    auto session = machine.start(std::move(groups), sink, cancellation->cancelled);
    ASSERT_TRUE(session.has_value()) << session.error().to_display();
    run.emplace(ActiveRun{.session = std::move(*session),
                          .first_error = std::nullopt,
                          .event_sink = sink,
                          .sunshine_ports = {},
                          .cancellation = std::move(cancellation),
                          .recoveries = {},
                          .in_flight = {},
                          .generation = kGeneration,
                          .session_id = diagnostics::MappingSessionId::new_id(),
                          .use_wgc = false});
  }

  core::TimePoint now() { return machine.clock.now(); }
  // The shared word holds the revision times two, plus one while capture is allowed: revision 2
  // when locked is 4, revision 3 when unlocked is 7. It is stored first because
  // apply_desktop_state gets the same word to read the new state from.
  void desktop_changes(bool capture_allowed, std::uint64_t revision) {
    desktop->store(revision * 2 + (capture_allowed ? 1 : 0));
    apply_desktop_state(&*run, desktop.get(), last_desktop, machine.clock, ui);
  }
  void lose_topology(std::uint32_t group_id) {
    queue_recovery(*run, group_id, mapping::read_desktop_state(desktop.get()).capture_allowed,
                   machine.clock, ui);
  }
  // One scheduling pass at the clock's current time. It spawns a single job even when several
  // groups are due, so tests with more groups tick once per group.
  void tick() { start_background_recovery(*run, desktop, last_desktop, channel.first, env, ui); }
  // The desktop word is passed as it stands now, so a revision stored between taking the job and
  // this call makes the result stale.
  void retain(RecoveryResult result) {
    retain_session_for_recovery(&*run, std::move(result), desktop.get(), channel.first, env, ui);
  }
  // What a worker returns for `job`: like the real one, it has stopped the lost renderer.
  static RecoveryResult result_of(RecoveryJob job, std::optional<MappingError> error) {
    EXPECT_TRUE(mapping::stop_group_renderer(job.runtime).has_value());
    // Revision, generation and group are copied from the job, so a test shapes a stale result by
    // changing the job beforehand.
    return RecoveryResult{.runtime = std::move(job.runtime),
                          .observed = std::nullopt,
                          .error = std::move(error),
                          .capture_allowed = job.capture_allowed,
                          .revision = job.revision,
                          .generation = job.generation,
                          .group_id = job.group_id,
                          .must_return = false,
                          .release_only = job.release_only};
  }
  // The session's own release: stops the renderer the job holds and reports.
  RecoveryResult release(RecoveryJob job) {
    EXPECT_TRUE(job.release_only);
    // The real worker function runs on the test's own thread, so its message is already queued
    // when received() polls for it.
    mapping::recover_group_worker(std::move(job), machine.environment().renderer_environment());
    return received();
  }
  RecoveryResult received() {
    // Doesn't wait: the sender must have run before. The std::get below throws if the message at
    // the front is of another kind.
    auto message = channel.second.try_receive();
    EXPECT_TRUE(message.has_value());
    return std::move(std::get<ControllerMessage::RecoveryReturned>(message->value).result);
  }
  // Throws std::out_of_range for a group that was never queued; tests that expect no record ask
  // run->recoveries.contains() instead.
  const RecoveryRecord& record(std::uint32_t group_id) { return run->recoveries.at(group_id); }
  std::string last_title() { return ui.last_summary().value_or(ControllerStatus::Summary{}).title; }
  bool session_has_renderer(std::uint32_t group_id) {
    for (const auto& g : run->session.groups())
      if (g.group_id() == group_id) return g.renderer.has_value();
    return false;
  }

  DiagnosticsCapture capture;
  FakeSessionMachine machine;
  mapping::MappingEventSink sink{[](mapping::MappingEvent) {}};
  std::pair<mapping::ControllerSender, core::Receiver<ControllerMessage>> channel =
      core::make_channel<ControllerMessage>();
  // Gives 3, revision 1 with capture allowed. It must agree with last_desktop, or the fixture
  // would begin with a desktop change still to be noticed.
  std::shared_ptr<DesktopRevision> desktop = std::make_shared<DesktopRevision>(1 * 2 + 1);
  DesktopState last_desktop{true, 1};
  RecordingControllerUi ui;
  FakeRecoveryWorkers workers;
  RecoveryEnvironment env{&machine.clock, &workers};
  std::optional<ActiveRun> run;  // released first: its session runs on the machine
};

// The delay grows by 500 ms per attempt, so the jobs start at 0, 0.5, 1.5 and 3 s and the fifth
// would be due at 5 s. All four starts are then still inside the 30-second window, so the last
// tick pauses the group instead of spawning.
TEST_F(Recovery, RetryableFailuresBackOffAndStopAtFourAttemptsInThirtySeconds) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  EXPECT_EQ(next_recovery_deadline(*run, machine.clock), now());  // the live renderer
  for (int attempt = 1; attempt <= 4; ++attempt) {
    tick();
    ASSERT_EQ(workers.spawned, attempt);
    EXPECT_EQ(next_recovery_deadline(*run, machine.clock), std::nullopt);  // in flight
    retain(result_of(workers.take_job(), retryable_failure(0)));
    const core::Duration back_off = 500ms * attempt;
    EXPECT_EQ(record(0).retry_at, now() + back_off);
    EXPECT_EQ(next_recovery_deadline(*run, machine.clock), now() + back_off);
    EXPECT_EQ(last_title(), "Restoring capture" ELLIPSIS);
    tick();  // not due yet
    EXPECT_EQ(workers.spawned, attempt);
    machine.clock.advance(back_off);
  }
  tick();
  EXPECT_EQ(workers.spawned, 4);
  EXPECT_EQ(record(0).pause_reason, std::string(kRecoveryLimitText));
  EXPECT_EQ(ui.last_summary()->title, "Output 1 needs attention");
  EXPECT_EQ(ui.last_summary()->detail,
            "Capture recovery limit reached (4 attempts in 30 seconds); stop and restart mapping "
            "to retry");
  EXPECT_EQ(next_recovery_deadline(*run, machine.clock), std::nullopt);
  EXPECT_EQ(capture.records("controller", "renderer-recovery-paused").back().message,
            "group 0: " + std::string(kRecoveryLimitText));
  // The group appears twice because the record's own prefix is followed by the error's display
  // text, which names it again.
  EXPECT_EQ(capture.records("controller", "renderer-retry").back().message,
            "group 0: group 0 first-frame: access lost");
}

// The four failures bring the clock to 5 s, and the jump below brings it to exactly 30 s after the
// first start. That start drops out and three remain, so the fifth job overall is logged as
// attempt 4 and its failure waits 4 * 500 ms = 2 s.
TEST_F(Recovery, AnAttemptThirtySecondsOldNoLongerCounts) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  const core::TimePoint first = now();
  for (int attempt = 1; attempt <= 4; ++attempt) {
    tick();
    retain(result_of(workers.take_job(), retryable_failure(0)));
    machine.clock.advance(*record(0).retry_at - now());
  }
  machine.clock.advance(first + 30s - now());  // the first attempt is now 30 s old
  tick();
  ASSERT_EQ(workers.spawned, 5);
  EXPECT_EQ(capture.records("controller", "renderer-recovery").back().message,
            "group 0: background attempt 4, desktop revision 1");
  retain(result_of(workers.take_job(), retryable_failure(0)));
  EXPECT_EQ(record(0).retry_at, now() + 2s);  // four attempts in the window
}

TEST_F(Recovery, DueRecordsGoWithoutRetryTimeFirstThenEarliestThenLowestGroup) {
  // Four mirror groups need four monitors, and the added ones must exist before the run starts.
  // They lie edge to edge, from x -5120 to -2560 and from -2560 to 0.
  machine.machine.monitors.push_back(
      display::testing_support::monitor_of(topology::testing_support::physical_display(
          "mon-c", "\\\\.\\DISPLAY3", {-2560, 0, 0, 1440})));
  machine.machine.monitors.push_back(
      display::testing_support::monitor_of(topology::testing_support::physical_display(
          "mon-d", "\\\\.\\DISPLAY4", {-5120, 0, -2560, 1440})));
  start({group(0, kMonitorA), group(1, kMonitorB), group(2, "mon-c"), group(3, "mon-d")});
  for (std::uint32_t g = 0; g < 4; ++g) lose_topology(g);
  const core::TimePoint t = now();
  // The records are set by hand so that all four are due and only their order is tested. Group 2
  // has no retry time and is due just because its renderer is live, so it goes first. Group 1 was
  // due a second earlier than the rest, and groups 0 and 3 tie at t, which the lower id wins.
  for (auto& [g, r] : run->recoveries) r.renderer_live = false;
  run->recoveries.at(0).retry_at = t;
  run->recoveries.at(1).retry_at = t - 1s;
  run->recoveries.at(2).retry_at = std::nullopt;
  run->recoveries.at(2).renderer_live = true;
  run->recoveries.at(3).retry_at = t;
  std::vector<std::uint32_t> order;
  for (int i = 0; i < 4; ++i) {
    tick();
    ASSERT_EQ(workers.jobs.size(), 1u);
    order.push_back(workers.take_job().group_id);
  }
  EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 1, 0, 3}));
}

// A lock releases the live renderers without counting; the unlock starts every mirror group
// afresh. A stream-only group takes no part and the run comes back to active.
TEST_F(Recovery, LockReleasesRenderersAndUnlockRestoresEveryMirrorGroup) {
  start({group(0, kMonitorA), group(1, std::nullopt), group(2, kMonitorB)});
  desktop_changes(false, 2);
  EXPECT_EQ(last_title(), "Waiting for desktop" ELLIPSIS);
  EXPECT_FALSE(run->recoveries.contains(1));
  for (std::uint32_t g : {0u, 2u}) {
    EXPECT_TRUE(record(g).renderer_live);
    EXPECT_EQ(record(g).retry_at, now());
  }
  for (std::uint32_t g : {0u, 2u}) {
    tick();
    ASSERT_EQ(workers.jobs.size(), 1u);
    RecoveryJob job = workers.take_job();
    EXPECT_EQ(job.group_id, g);
    // A release only stops the renderer, so it gets no time to spend; the restoring jobs after the
    // unlock get 30 s.
    EXPECT_EQ(job.attempt_deadline, now());
    retain(release(std::move(job)));
    EXPECT_FALSE(session_has_renderer(g));
    EXPECT_TRUE(record(g).attempts.empty());  // uncounted
    // With the renderer gone and capture still disallowed there is nothing left to do, so the
    // group has no due time until the unlock sets one.
    EXPECT_EQ(record(g).retry_at, std::nullopt);
    EXPECT_FALSE(record(g).restored);
  }
  EXPECT_EQ(next_recovery_deadline(*run, machine.clock), std::nullopt);
  EXPECT_EQ(last_title(), "Waiting for desktop" ELLIPSIS);

  desktop_changes(true, 3);
  EXPECT_EQ(last_title(), "Restoring capture" ELLIPSIS);
  EXPECT_EQ(record(0).retry_at, now());
  EXPECT_EQ(record(2).retry_at, now());
  for (std::uint32_t g : {0u, 2u}) {
    tick();
    RecoveryJob job = workers.take_job();
    EXPECT_EQ(job.group_id, g);
    EXPECT_FALSE(job.release_only);
    EXPECT_EQ(job.attempt_deadline, now() + 30s);
    EXPECT_EQ(job.revision, 3u);
    retain(result_of(std::move(job), std::nullopt));
  }
  EXPECT_FALSE(run->recoveries.contains(1));
  EXPECT_TRUE(record(0).restored);
  EXPECT_TRUE(record(2).restored);
  EXPECT_EQ(last_title(), "Mapping is active");
  EXPECT_EQ(capture.records("controller", "desktop-state").back().message,
            "capture_allowed=true, revision=3");
}

TEST_F(Recovery, TopologyLossCancelsTheRunningWorkerWhoseLateResultMustReturn) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  tick();
  RecoveryJob job = workers.take_job();
  const auto cancel = job.cancel;
  lose_topology(0);
  EXPECT_TRUE(cancel->load());

  // The worker reports success, but for a topology that was lost again after the job started, so
  // the result is rejected and the session stays without a renderer.
  retain(result_of(std::move(job), std::nullopt));  // succeeded, but too late
  ASSERT_EQ(workers.cleanups.size(), 1u);
  EXPECT_FALSE(session_has_renderer(0));
  // Run here on the test thread, the cleanup worker sets must_return and sends the group back. The
  // mark makes the next retain() put the group into the session without applying the result;
  // otherwise it would be rejected once more.
  mapping::recovery_cleanup_worker(channel.first, std::move(workers.cleanups.front()));
  RecoveryResult back = received();
  EXPECT_TRUE(back.must_return);
  retain(std::move(back));
  EXPECT_EQ(workers.cleanups.size(), 1u);  // taken back, not rejected again
  EXPECT_FALSE(record(0).restored);
  EXPECT_FALSE(run->in_flight.contains(0));
  // The group is tried again now that it is back.
  tick();
  EXPECT_EQ(workers.spawned, 2);
}

// Each case spoils one thing a result is checked against: the offset is subtracted from the job's
// generation, turning 7 into 6, and desktop_changed raises the desktop revision while the job
// keeps its old one.
struct StaleCase {
  std::string name;
  std::uint64_t generation_offset;
  bool desktop_changed;
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

class StaleRecovery : public Recovery, public testing::WithParamInterface<StaleCase> {};

TEST_P(StaleRecovery, ASuccessIsNotAppliedAndGoesToTheCleanupWorker) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  tick();
  RecoveryJob job = workers.take_job();
  job.generation -= GetParam().generation_offset;
  // Stores 5, revision 2 with capture still allowed, so only the revision differs from the job's.
  // Writing the word directly leaves the run's records untouched; retain() alone sees the change.
  if (GetParam().desktop_changed) desktop->store(2 * 2 + 1);
  retain(result_of(std::move(job), std::nullopt));
  ASSERT_EQ(workers.cleanups.size(), 1u);
  EXPECT_FALSE(workers.cleanups[0].must_return);
  EXPECT_FALSE(record(0).restored);
  EXPECT_TRUE(run->in_flight.contains(0));  // until the cleanup brings the group back
}

INSTANTIATE_TEST_SUITE_P(Stale, StaleRecovery,
                         testing::Values(StaleCase{"OlderGeneration", 1, false},
                                         StaleCase{"DesktopChanged", 0, true}),
                         [](const auto& param_info) { return param_info.param.name; });

// A cancelled error while the run goes on and the group was not lost again means the time budget
// ran out. The group pauses with auto_retry still on: waiting a minute changes nothing, but a new
// revision lifts the pause and makes it due at once.
TEST_F(Recovery, ACleanTimeOutPausesUntilTheNextDesktopChange) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  tick();
  retain(result_of(workers.take_job(), MappingError::cancelled()));
  EXPECT_EQ(record(0).pause_reason, std::string(kRecoveryBudgetText));
  EXPECT_TRUE(record(0).auto_retry);
  EXPECT_EQ(record(0).retry_at, std::nullopt);
  EXPECT_EQ(ui.last_summary()->title, "Output 1 needs attention");
  EXPECT_EQ(ui.last_summary()->detail,
            "display topology did not become ready within the recovery budget");
  EXPECT_EQ(capture.records("controller", "renderer-recovery-failed").back().message,
            "group 0: display topology did not become ready within the recovery budget");
  machine.clock.advance(1min);
  EXPECT_EQ(next_recovery_deadline(*run, machine.clock), std::nullopt);

  desktop_changes(true, 2);
  EXPECT_EQ(record(0).pause_reason, std::nullopt);
  EXPECT_EQ(next_recovery_deadline(*run, machine.clock), now());
}

struct FinalFailureCase {
  std::string name;
  MappingError error;
};

void PrintTo(const FinalFailureCase& c, std::ostream* os) { *os << c.name; }

// Still marked retryable; the rollback note alone makes it final during a run and worth keeping
// during a stop.
MappingError incomplete_cleanup() {
  MappingError error = retryable_failure(0);
  error.note_rollback_text("renderer did not stop");
  return error;
}

class FinalRecoveryFailure : public Recovery,
                             public testing::WithParamInterface<FinalFailureCase> {};

// Unlike a timeout, these errors clear auto_retry, and that flag is what keeps a later desktop
// change from lifting the pause.
TEST_P(FinalRecoveryFailure, TurnsAutomaticRetryOffForGood) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  tick();
  retain(result_of(workers.take_job(), GetParam().error));
  EXPECT_FALSE(record(0).auto_retry);
  EXPECT_EQ(record(0).retry_at, std::nullopt);
  EXPECT_EQ(record(0).pause_reason, GetParam().error.to_display());
  EXPECT_EQ(ui.last_summary()->title, "Output 1 needs attention");
  // A desktop change does not reset it.
  desktop_changes(true, 2);
  EXPECT_EQ(record(0).pause_reason, GetParam().error.to_display());
  EXPECT_EQ(next_recovery_deadline(*run, machine.clock), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    NotRetried, FinalRecoveryFailure,
    testing::Values(FinalFailureCase{"NotRetryable",
                                     MappingError(MappingStage::FirstFrame, 0, "device removed")},
                    FinalFailureCase{"CleanupIncomplete", incomplete_cleanup()}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(Recovery, MonitorFailurePausesEveryRecordAndStillReleasesLiveRenderers) {
  start({group(0, kMonitorA), group(2, kMonitorB)});
  const std::string failure =
      "Desktop monitor stopped; restart VORN. See diagnostics for the failed API.";
  for (std::uint32_t g : {0u, 2u}) queue_recovery(*run, g, false, machine.clock, ui);
  // Gets no ui, so the status shows the pause only once publish_mapping_status is called after it.
  pause_recoveries(*run, failure);
  publish_mapping_status(*run, false, ui);
  for (std::uint32_t g : {0u, 2u}) {
    EXPECT_EQ(record(g).pause_reason, failure);
    EXPECT_FALSE(record(g).auto_retry);
    EXPECT_EQ(record(g).retry_at, std::nullopt);
  }
  EXPECT_EQ(ui.last_summary()->title, "Output 1 needs attention");
  EXPECT_EQ(ui.last_summary()->detail, failure);
  // The pause cleared the retry times, but a live renderer still makes its record due. The job
  // only releases it, and the second group would need another tick.
  tick();
  ASSERT_EQ(workers.jobs.size(), 1u);
  EXPECT_TRUE(workers.jobs[0].release_only);
}

// Group 1 has the lower id and stands second in the plan, hence "Output 2". Taking the plan's
// first paused group would name group 3 as "Output 1".
TEST_F(Recovery, TwoPausedRecoveriesNameTheLowerGroupAtItsPlanPosition) {
  start({group(3, kMonitorA), group(1, kMonitorB)});
  for (std::uint32_t g : {3u, 1u}) lose_topology(g);
  pause_recoveries(*run, "paused");
  publish_mapping_status(*run, true, ui);
  EXPECT_EQ(ui.last_summary()->title, "Output 2 needs attention");
}

TEST_F(Recovery, QueueingAGroupClearsItsFrameRate) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  ASSERT_FALSE(ui.posted.empty());
  const auto* rate = std::get_if<ControllerStatus::FrameRate>(&ui.posted[0].value);
  ASSERT_NE(rate, nullptr);
  EXPECT_EQ(rate->group_id, 0u);
  EXPECT_EQ(rate->fps, std::nullopt);
}

TEST_F(Recovery, ARestoredGroupThatLosesCaptureAgainIsDueAtOnce) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  tick();
  retain(result_of(workers.take_job(), std::nullopt));
  ASSERT_TRUE(record(0).restored);
  ui.posted.clear();
  machine.clock.advance(5s);
  lose_topology(0);
  EXPECT_FALSE(record(0).restored);
  // The earlier success leaves no back-off behind: the group is due now, not after the 500 ms that
  // follow a first failure.
  EXPECT_EQ(record(0).retry_at, now());
  ASSERT_FALSE(ui.posted.empty());
  const auto* rate = std::get_if<ControllerStatus::FrameRate>(&ui.posted[0].value);
  ASSERT_NE(rate, nullptr);
  EXPECT_EQ(rate->fps, std::nullopt);
  tick();
  EXPECT_EQ(workers.spawned, 2);
}

struct StoppingFailureCase {
  std::string name;
  MappingError error;
  // True for a final error as well as for one with a rollback note; a plain retryable error is
  // dropped, since no retry follows a stop.
  bool kept;  // becomes the run's first error
};

void PrintTo(const StoppingFailureCase& c, std::ostream* os) { *os << c.name; }

class FailureWhileStopping : public Recovery,
                             public testing::WithParamInterface<StoppingFailureCase> {};

// The worker's error reaches the controller after the stop began: the group goes back through
// the cleanup worker, nothing is posted, and only an error that left something behind is kept.
TEST_P(FailureWhileStopping, IsKeptForTheStopOnlyWhenItLeftSomethingBehind) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  tick();
  RecoveryJob job = workers.take_job();
  begin_stop(&*run, ui);
  // Counted after begin_stop, so that statuses posted by the stop itself don't matter, only those
  // caused by the late result.
  const std::size_t posted = ui.posted.size();
  retain(result_of(std::move(job), GetParam().error));
  ASSERT_EQ(workers.cleanups.size(), 1u);
  // The group is still in flight at this point. Only the returned result, retained a second time,
  // puts it back and ends that.
  mapping::recovery_cleanup_worker(channel.first, std::move(workers.cleanups.front()));
  retain(received());
  EXPECT_FALSE(run->in_flight.contains(0));
  EXPECT_EQ(ui.posted.size(), posted);
  if (GetParam().kept) {
    ASSERT_TRUE(run->first_error.has_value());
    EXPECT_EQ(run->first_error->to_display(), GetParam().error.to_display());
  } else {
    EXPECT_EQ(run->first_error, std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stopping, FailureWhileStopping,
    testing::Values(
        StoppingFailureCase{"Retryable", retryable_failure(0), false},
        StoppingFailureCase{"RetryableWithIncompleteCleanup", incomplete_cleanup(), true},
        StoppingFailureCase{"NotRetryable",
                            MappingError(MappingStage::FirstFrame, 0, "device removed"), true}),
    [](const auto& param_info) { return param_info.param.name; });

// The queued record would be due at once, as its renderer is live, but a stopping run reports no
// deadline and spawns not even a release job.
TEST_F(Recovery, NothingIsScheduledWhileTheRunIsStopping) {
  start({group(0, kMonitorA)});
  lose_topology(0);
  begin_stop(&*run, ui);
  EXPECT_EQ(next_recovery_deadline(*run, machine.clock), std::nullopt);
  tick();
  EXPECT_EQ(workers.spawned, 0);
}

class Reconnect : public testing::Test {
 protected:
  DiagnosticsCapture capture;
  RecordingControllerUi ui;
  std::pair<mapping::ControllerSender, core::Receiver<ControllerMessage>> channel =
      core::make_channel<ControllerMessage>();
  std::shared_ptr<mapping::StartupCancellation> cancellation =
      std::make_shared<mapping::StartupCancellation>();
  std::vector<MappingGroupRequest> groups{group(0, kMonitorA)};
};

// The retry travels as an ordinary start request over the controller's own channel. It carries the
// same cancellation record, so cancelling the first start also covers the second.
TEST_F(Reconnect, TheFirstFailedAttemptIsRetriedAtOnceAsTheSecond) {
  EXPECT_TRUE(retry_reconnect(1, groups, "topology: late", channel.first, ui, cancellation));
  auto message = channel.second.try_receive();
  ASSERT_TRUE(message.has_value());
  const auto& request = std::get<ControllerMessage::Request>(message->value).request;
  const auto& start = std::get<mapping::ControllerRequest::Start>(request.value);
  EXPECT_EQ(start.groups, groups);
  EXPECT_EQ(start.cancellation, cancellation);
  EXPECT_EQ(start.kind, 2);
  EXPECT_EQ(start.attempt, 2);
  EXPECT_TRUE(ui.posted.empty());
  EXPECT_EQ(capture.records("controller", "reconnect-retry").back().message,
            "reconnect attempt 1 failed; retrying with attempt 2: topology: late");
}

// Two attempts are the limit: the false result tells the caller that no request was sent and that
// the final status has been posted.
TEST_F(Reconnect, TheSecondFailedAttemptGivesUpAndOffersARestart) {
  EXPECT_FALSE(retry_reconnect(2, groups, "topology: late", channel.first, ui, cancellation));
  EXPECT_FALSE(channel.second.try_receive().has_value());
  EXPECT_EQ(ui.last_summary(), (ControllerStatus::Summary{
                                   "Automatic reconnect timed out",
                                   "Automatic reconnect failed after 2 attempts: topology: late",
                                   RunState::Stopped, false, false, true}));
  EXPECT_EQ(capture.records("controller", "reconnect-exhausted").back().message,
            "automatic reconnect failed after 2 attempts: topology: late");
}

TEST_F(Reconnect, ACancelledStartPostsAndSendsNothing) {
  cancellation->cancelled = true;
  // Both branches are tried: without the cancellation, attempt 1 would send a new start and
  // attempt 2 would post the timeout.
  for (std::uint8_t attempt : {std::uint8_t{1}, std::uint8_t{2}}) {
    EXPECT_FALSE(retry_reconnect(attempt, groups, "x", channel.first, ui, cancellation));
  }
  EXPECT_TRUE(ui.posted.empty());
  EXPECT_FALSE(channel.second.try_receive().has_value());
}

}  // namespace
}  // namespace vorn::controller
