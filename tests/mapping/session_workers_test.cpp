/*
 * Runs the recovery and cleanup workers directly on the test thread and reads what they send back
 * to the controller. A test builds a job, run hands it to the worker with a fake launcher, a
 * manual clock and a scripted topology, and the returned message carries the group's runtime with
 * an optional error. The shared desktop word can cancel a recovery midway, so the stop rule has
 * its own table. The remaining tests cover the forwarding of session events and the phase log
 * line.
 */
#include "mapping/session_workers.h"

#include <gtest/gtest.h>

#include <chrono>

#include "renderer_host/fake_renderer_launcher.h"
#include "support/diagnostics_capture.h"
#include "support/manual_clock.h"
#include "topology/topology_test_support.h"
#include "window_migration/fake_window_api.h"

namespace vorn::mapping {
namespace {

using namespace std::chrono_literals;
using renderer_host::testing_support::FakeRendererLauncher;
using ::vorn::test::DiagnosticsCapture;
using Step = FakeRendererLauncher::Step;

constexpr std::uint32_t kGroup = 1;

// The layout a recovery waits for: the mirror target mon-a, and to its right the virtual monitor
// of kGroup. Both must be listed for the group to come back.
display::DisplayList recovered_topology() {
  return {
      topology::testing_support::physical_display("mon-a", "\\\\.\\DISPLAY1", {0, 0, 2560, 1440}),
      topology::testing_support::virtual_display(kGroup, "\\\\.\\DISPLAY7", {2560, 0, 4480, 1080})};
}

// desktop_word tells whether a word is passed at all; without one, only capture_allowed and
// revision decide.
struct StopCase {
  std::string name;
  bool desktop_word;
  std::uint64_t word;
  bool capture_allowed;
  std::uint64_t revision;
  bool stop;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class RecoveryShouldStop : public testing::TestWithParam<StopCase> {};

TEST_P(RecoveryShouldStop, FollowsTheDesktopState) {
  const StopCase& c = GetParam();
  StartupCancellation cancellation;
  std::atomic<bool> cancel{false};
  DesktopRevision word{c.word};
  EXPECT_EQ(recovery_should_stop(cancellation, cancel, c.desktop_word ? &word : nullptr,
                                 c.capture_allowed, c.revision),
            c.stop);
}

// The word holds the revision times two, plus one while capture is allowed. So 15 is revision 7
// and allowed, 14 is the same revision but locked, and 17 is revision 8, which makes a job for
// revision 7 out of date. Without a word, revision 0 goes on and revision 3 stops.
INSTANTIATE_TEST_SUITE_P(Desktop, RecoveryShouldStop,
                         testing::Values(StopCase{"SameRevisionCaptureAllowed", true, 7 * 2 + 1,
                                                  true, 7, false},
                                         StopCase{"Locked", true, 7 * 2, true, 7, true},
                                         StopCase{"NewRevision", true, 8 * 2 + 1, true, 7, true},
                                         StopCase{"NoMonitorFreshState", false, 0, true, 0, false},
                                         StopCase{"NoMonitorLaterState", false, 0, true, 3, true}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(RecoveryShouldStopFlags, EitherCancelFlagStops) {
  StartupCancellation cancellation;
  std::atomic<bool> cancel{true};
  EXPECT_TRUE(recovery_should_stop(cancellation, cancel, nullptr, true, 0));
  // Cleared so that only the other flag can cause the next stop; the remaining arguments are those
  // of NoMonitorFreshState, which does not stop.
  cancel = false;
  cancellation.cancelled = true;
  EXPECT_TRUE(recovery_should_stop(cancellation, cancel, nullptr, true, 0));
}

class RecoveryWorker : public testing::Test {
 protected:
  DiagnosticsCapture capture;
  test::ManualClock clock;
  FakeRendererLauncher launcher{{Step::present()}};
  // The fixture keeps both ends: jobs get the sender in first, and the tests read from the
  // receiver in second.
  std::pair<ControllerSender, core::Receiver<ControllerMessage>> channel =
      core::make_channel<ControllerMessage>();
  MappingEventSink sink{[](MappingEvent) {}};
  // Tests may replace this. The worker's reader calls it through the fixture, so the current
  // function is used at each read.
  std::function<std::expected<display::DisplayList, display::DisplayReadError>()> topology = [] {
    return recovered_topology();
  };
  int reads = 0;
  // 2 * 4 + 1 is revision 4 with capture allowed, matching the job below, so a recovery runs on
  // unless a test changes the word.
  std::shared_ptr<DesktopRevision> desktop = std::make_shared<DesktopRevision>(2 * 4 + 1);

  // Builds the state of a group that has lost its renderer: no renderer, no window snapshot and a
  // closed gate. Passing no target makes it a stream-only group.
  RecoveryJob job(std::optional<std::string> target = std::string("mon-a")) {
    MappingGroupRuntime runtime{
        .ready = {},
        .target_id = target,
        .snapshot = std::nullopt,
        .sink = sink,
        .gate = std::make_shared<renderer_host::RendererEventGate>(sink.notices(), kGroup),
        .renderer = std::nullopt,
        .rendering = {}};
    runtime.ready.group_id = kGroup;
    runtime.ready.mode = {1920, 1080, 60, 1};
    runtime.gate->close();
    // The fields go by position. The values true and 4 must agree with the desktop word above, or
    // the recovery would be cancelled at once. The 20 s deadline is on the manual clock, not on
    // real time.
    return RecoveryJob{channel.first,
                       std::move(runtime),
                       clock.now() + 20s,
                       true,
                       4,
                       sink,
                       std::make_shared<StartupCancellation>(),
                       std::make_shared<std::atomic<bool>>(false),
                       desktop,
                       9,
                       kGroup,
                       false};
  }

  // The worker returns before the channel is read, so its message is already there and no waiting
  // is needed.
  RecoveryResult run(RecoveryJob j) {
    recover_group_worker(std::move(j),
                         renderer_host::RendererStartEnvironment{&clock, &launcher, [this] {
                                                                   ++reads;
                                                                   return topology();
                                                                 }});
    auto message = channel.second.try_receive();
    EXPECT_TRUE(message.has_value());
    auto* returned = std::get_if<ControllerMessage::RecoveryReturned>(&message->value);
    EXPECT_NE(returned, nullptr);
    return std::move(returned->result);
  }
};

TEST_F(RecoveryWorker, ScannerFollowsTheRecoveredDisplaysOrEndsTheRecoveryAsWindowScanner) {
  for (const bool source_on_a_monitor : {true, false}) {
    SCOPED_TRACE(source_on_a_monitor ? "source on a monitor" : "source on none");
    test::ManualClock window_clock;
    window_migration::testing_support::FakeWindowApi windows(window_clock);
    // Handle 0x10001 covers the same rectangle as mon-a in the recovered topology.
    windows.monitors = {{0x10001, {{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 1}, 96}};
    // This monitor covers the virtual row, x from 2560 to 4480. Left out, the source rectangle
    // lies on no monitor and the scanner cannot start.
    if (source_on_a_monitor)
      windows.monitors.push_back({0x10002, {{2560, 0, 4480, 1080}, {2560, 0, 4480, 1080}, 0}, 96});
    RecoveryJob j = job();
    // Starts with a 10 by 10 rectangle, so the 2560 by 1440 target expected later can only come
    // from the recovered topology.
    j.runtime.snapshot.emplace(window_migration::WindowEnvironment{&windows, &window_clock, {}}, 0,
                               std::vector<window_migration::TrackedWindow>{},
                               display::Rect{0, 0, 10, 10});
    // The launcher is shared by both rounds, so launches are counted from here.
    const int launches = launcher.launches();
    auto result = run(std::move(j));
    ASSERT_TRUE(result.runtime.snapshot.has_value());
    const window_migration::WindowMigration& migration = *result.runtime.snapshot;
    if (source_on_a_monitor) {
      EXPECT_FALSE(result.error.has_value()) << result.error->to_display();
      EXPECT_TRUE(migration.scanner.has_value());
      EXPECT_EQ(migration.target_rect, (display::Rect{0, 0, 2560, 1440}));
      EXPECT_EQ(migration.virtual_source_id, "vorn:connector:1");
      EXPECT_EQ(launcher.launches(), launches + 1);
    } else {
      ASSERT_TRUE(result.error.has_value());
      EXPECT_EQ(result.error->to_display(),
                "group 1 window-scanner: updated virtual source rectangle is not attached to a "
                "monitor");
      EXPECT_FALSE(migration.scanner.has_value());
      // The scanner fails before the renderer is launched, so there is no renderer to take down
      // again.
      EXPECT_EQ(launcher.launches(), launches);
    }
  }
}

TEST_F(RecoveryWorker, ReleaseRunStopsTheRendererAndReadsNothing) {
  RecoveryJob j = job();
  // Turns the job into a pure release: the topology is not read and nothing is launched, but the
  // group still comes back through the channel.
  j.release_only = true;
  auto result = run(std::move(j));
  EXPECT_FALSE(result.error.has_value());
  EXPECT_TRUE(result.release_only);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(launcher.launches(), 0);
}

TEST_F(RecoveryWorker, StreamOnlyGroupHasNoRenderer) {
  // The missing target is reported as an error of the group; the job still returns its runtime.
  auto result = run(job(std::nullopt));
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->to_display(), "group 1 recovery: stream-only group has no renderer");
}

TEST_F(RecoveryWorker, DesktopLockDuringTheTopologyWaitCancels) {
  topology = [this] {
    desktop->store(2 * 4);  // locked: capture no longer allowed
    // An empty list lacks both monitors, so the worker has to keep waiting and meets the changed
    // word. The revision is still 4; the cleared low bit alone cancels.
    return display::DisplayList{};
  };
  auto result = run(job());
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->to_display(), "cancelled: mapping startup was cancelled");
  EXPECT_EQ(launcher.launches(), 0);
  EXPECT_FALSE(result.runtime.renderer.has_value());
}

TEST_F(RecoveryWorker, RetryableFirstFrameFailureIsReturnedNotRetried) {
  // The worker hands the failure back marked retryable and leaves the decision to its receiver:
  // one launch, no second try.
  launcher.set_script({Step::retryable("access lost")});
  auto result = run(job());
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->to_display(), "group 1 first-frame: access lost");
  EXPECT_TRUE(result.error->retryable);
  EXPECT_EQ(launcher.launches(), 1);
}

TEST_F(RecoveryWorker, FirstFrameBringsTheGroupBackWithABufferingGate) {
  auto result = run(job());
  ASSERT_FALSE(result.error.has_value()) << result.error->to_display();
  EXPECT_TRUE(result.runtime.renderer.has_value());
  // Taken from the virtual row of the new topology, because the device name may differ after a
  // recovery.
  EXPECT_EQ(result.runtime.ready.device, "\\\\.\\DISPLAY7");
  ASSERT_TRUE(result.observed.has_value());
  EXPECT_EQ(result.observed->size(), 1u);  // without the virtual row
  EXPECT_FALSE(result.must_return);

  // The controller does not take it: the cleanup worker stops the renderer and sends it back.
  recovery_cleanup_worker(channel.first, std::move(result));
  auto message = channel.second.try_receive();
  ASSERT_TRUE(message.has_value());
  auto& back = std::get<ControllerMessage::RecoveryReturned>(message->value).result;
  // Was false in the worker's own result. The cleanup sets it and clears the renderer, yet adds no
  // error, since the recovery itself had succeeded.
  EXPECT_TRUE(back.must_return);
  EXPECT_FALSE(back.runtime.renderer.has_value());
  EXPECT_FALSE(back.error.has_value());
}

TEST(SessionEventForwarder, ProgressIsOnlyLoggedAndEverythingElseForwarded) {
  DiagnosticsCapture capture;
  auto [sender, receiver] = core::make_channel<ControllerMessage>();
  const auto id = diagnostics::MappingSessionId::new_id();
  MappingEventSink sink = forward_session_events(sender, id, 12);
  sink(MappingEvent{MappingEvent::Progress{"waiting for identities"}});
  // The sink runs on this thread, so an empty channel here means that the progress event was not
  // forwarded at all.
  EXPECT_FALSE(receiver.try_receive().has_value());
  EXPECT_EQ(capture.records("mapping", "topology").back().mapping_session_id, id.to_string());

  sink(MappingEvent{MappingEvent::GroupNotice{
      renderer_host::RendererNotice{renderer_host::RendererNotice::TopologyLost{}}, 3, 2}});
  auto message = receiver.try_receive();
  ASSERT_TRUE(message.has_value());
  const auto& mapping = std::get<ControllerMessage::Mapping>(message->value);
  // The number given when the sink was made travels with the event, so the receiver can tell which
  // session it belongs to.
  EXPECT_EQ(mapping.generation, 12u);
  EXPECT_EQ(capture.records("renderer", "topology-lost").back().message,
            "group 2: desktop duplication topology was lost");
}

// 1234567 microseconds are 1234.567 ms; the fraction is cut off, not rounded up to 1235.
TEST(RecoveryPhase, ReportsWholeMillisecondsSinceTheStart) {
  EXPECT_EQ(recovery_phase_message(4, "first-frame-ready", std::chrono::microseconds(1234567)),
            "group 4: first-frame-ready elapsed_ms=1234");
}

}  // namespace
}  // namespace vorn::mapping
