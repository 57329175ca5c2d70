/*
 * Runs whole mapping sessions against a fake machine and checks what a start, a stop and a failed
 * start leave behind. The fixture inherits the fake launcher, devices, topology and windows; a
 * test scripts them, calls start, and then reads their counters, the collected events and the
 * diagnostics log. Failure cases share one pattern: the error must name its stage and group, each
 * created device must be closed again, and the session gate must be free for the next session.
 * Sessions are locals of the test bodies, so they end before the fakes they use.
 */
#include "mapping/mapping_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "mapping/fake_session_machine.h"
#include "support/diagnostics_capture.h"
#include "topology/topology_test_support.h"

namespace vorn::mapping {
namespace {

using config::MappingGroupRequest;
using display::testing_support::monitor_of;
using renderer_host::testing_support::FakeRendererLauncher;
using testing_support::FakeSessionMachine;
using testing_support::group;
using testing_support::kMonitorA;
using testing_support::kMonitorB;
using testing_support::monitor;
using ::vorn::test::DiagnosticsCapture;
using Step = FakeRendererLauncher::Step;

// The fake machine is a base class, so it is built before the members below and destroyed after
// them.
class MappingSessionTest : public testing::Test, protected FakeSessionMachine {
 protected:
  // Hides the base's start, so tests that call it share the fixture's sink and cancel flag; a test
  // changes the flag before the call.
  std::expected<MappingSession, MappingError> start(std::vector<MappingGroupRequest> requests) {
    return FakeSessionMachine::start(std::move(requests), sink, cancel);
  }

  // The gate is free exactly when another session could take it now.
  bool gate_free() {
    // The result is a temporary that dies with this statement, so the probe does not go on holding
    // a gate it managed to take. It asks on the same section as the sessions under test; another
    // section would say nothing about them.
    return virtual_display::create_session_gate(
               std::vector<virtual_display::RequestedMonitor>{{0, {1920, 1080, 60, 1}}}, section)
        .has_value();
  }

  // Copies the ready events in arrival order and skips the other kinds. The copy lets a test
  // inspect them without holding the lock.
  std::vector<GroupReadyInfo> ready_events() {
    std::lock_guard lock(mutex);
    std::vector<GroupReadyInfo> ready;
    for (const MappingEvent& e : events)
      if (auto* r = std::get_if<MappingEvent::GroupReady>(&e.value)) ready.push_back(r->info);
    return ready;
  }

  // Collects the diagnostics records, from which two tests read the order of the stop and the
  // windows it selected.
  DiagnosticsCapture capture;
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::vector<MappingEvent> events;
  // Captures this, so it must not be called after the fixture is gone. It takes the same mutex as
  // ready_events, because a sink may be called from another thread while a test reads.
  MappingEventSink sink{[this](MappingEvent e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }};
};

// A successful start hands its session over whole: it reads the topology only for its own
// steps, and the stop's reads (the window migration's physical snapshot, the windows' transfer
// read, the two reads of a settled layout, the windows' restore read) happen once, when the
// session is stopped.
TEST_F(MappingSessionTest, OnlyTheStopReadsTheTopologyToTakeTheSessionApart) {
  auto session = start({group(3, kMonitorA)});
  ASSERT_TRUE(session.has_value()) << session.error().to_display();
  // Kept so that the stop's reads can be counted apart from the start's.
  const int start_reads = machine.reads;
  EXPECT_EQ(start_reads, 3);  // saved-at-start, the apply's pass and its identity read
  EXPECT_EQ(devices.closed, 0);

  ASSERT_TRUE(cli_stop_mapping_session(*session).has_value());
  // One physical snapshot, one transfer read, two for the settled layout and one restore read make
  // 5, which brings the total to 8.
  EXPECT_EQ(machine.reads - start_reads, 5);
  EXPECT_EQ(devices.closed, 1);
}

TEST_F(MappingSessionTest, StartAnnouncesEveryGroupInOrderAndStopPutsEverythingBack) {
  // The second group has no target, which makes it stream-only: it gets a virtual monitor and a
  // ready event but nothing to mirror to.
  auto session = start({group(3, kMonitorA), group(5, std::nullopt)});
  ASSERT_TRUE(session.has_value()) << session.error().to_display();
  EXPECT_EQ(launcher.launches(), 1);  // the stream-only group has no renderer
  EXPECT_FALSE(gate_free());
  const auto ready = ready_events();
  ASSERT_EQ(ready.size(), 2u);
  EXPECT_EQ(ready[0].group_id, 3u);
  // The source id is built from the group id, here 3, and not from the position in the list, which
  // would give 0.
  EXPECT_EQ(ready[0].source, "vorn:connector:3");
  EXPECT_EQ(ready[0].device, "\\\\.\\DISPLAY13");
  EXPECT_EQ(ready[0].mirror_target, std::string(kMonitorA));
  EXPECT_EQ(ready[1].group_id, 5u);
  EXPECT_EQ(ready[1].mirror_target, std::nullopt);
  EXPECT_EQ(ready[1].sunshine_id, display::testing_support::sunshine_id_of(monitor(5)));
  // Without this check the comparison above would also pass if both sides were empty.
  EXPECT_TRUE(ready[1].sunshine_id.has_value());

  ASSERT_TRUE(cli_stop_mapping_session(*session).has_value());
  EXPECT_EQ(devices.closed, 1);
  // The stop empties the renderer slot but keeps the group in the list, so index 0 is still valid
  // here.
  EXPECT_FALSE(session->groups()[0].renderer.has_value());
  EXPECT_TRUE(gate_free());
  // Taken after the first stop, so a single further read by the second one would show.
  const int reads = machine.reads;
  EXPECT_TRUE(cli_stop_mapping_session(*session).has_value());
  EXPECT_EQ(machine.reads, reads);  // a second stop touches nothing
}

TEST_F(MappingSessionTest, LaterRendererFailureRollsBackTheEarlierGroup) {
  // Each launch consumes one step: group 0 presents, then group 1 fails its first frame.
  launcher.set_script({Step::present(), Step::fail("no swap chain", "no swap chain")});
  auto session = start({group(0, kMonitorA), group(1, kMonitorB)});
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().to_display(), "group 1 first-frame: no swap chain");
  EXPECT_FALSE(session.error().cleanup_incomplete);
  EXPECT_EQ(launcher.launches(), 2);
  // Group 0 had already presented, yet nothing was announced: no group may be reported ready while
  // a later one can still fail the start.
  EXPECT_TRUE(ready_events().empty());
  // Both groups live on one virtual device, so the rollback closes one device and not two.
  EXPECT_EQ(devices.closed, 1);
  EXPECT_TRUE(gate_free());
}

TEST_F(MappingSessionTest, FailedRollbackMarksTheErrorCleanupIncomplete) {
  launcher.set_script({Step::fail("no swap chain", "no swap chain")});
  devices.keep_monitors = true;  // the virtual monitors never vanish
  auto session = start({group(0, kMonitorA)});
  ASSERT_FALSE(session.has_value());
  EXPECT_TRUE(session.error().cleanup_incomplete);
  // The stage stays that of the fault which began the rollback; the stop's own failures do not
  // replace it.
  EXPECT_EQ(session.error().stage, MappingStage::FirstFrame);
  // The first fault leads, and the stop's failures follow after "rollback was incomplete", joined
  // by a semicolon. Both the removal and the topology restore time out, since each waits for a
  // layout that the remaining monitors prevent.
  EXPECT_EQ(session.error().message,
            "no swap chain; rollback was incomplete: stop: remove: remove: display topology did "
            "not settle before timeout; topology-restore: topology-restore: display topology did "
            "not settle before timeout");
  EXPECT_TRUE(gate_free());  // released even though the stop failed
}

// The identity wait gives up on a monitor whose identity the driver never publishes; the stop
// that rolls the start back must not count that same pending identity as a failed cleanup.
TEST_F(MappingSessionTest, IdentityWaitTimeoutRollsBackCleanly) {
  // The monitor list is filled by hand and start_mapping_session called directly, so that the
  // monitor reaches the start without its published connector.
  devices.monitors = {monitor(0)};
  devices.monitors[0].published_connector.reset();
  auto session = start_mapping_session({group(0, kMonitorA)}, sink, cancel, environment());
  ASSERT_FALSE(session.has_value());
  EXPECT_FALSE(session.error().cleanup_incomplete) << session.error().to_display();
  // A failed cleanup would add its text to the message, as in the test above, so the word must be
  // absent.
  EXPECT_EQ(session.error().message.find("rollback"), std::string::npos)
      << session.error().to_display();
  EXPECT_EQ(devices.closed, 1);
  EXPECT_TRUE(gate_free());
}

TEST_F(MappingSessionTest, CancelBeforeStartTouchesNothing) {
  cancel = true;
  auto session = start({group(0, kMonitorA)});
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().to_display(), "cancelled: mapping startup was cancelled");
  // Zero reads and zero devices show that the flag is looked at before the first topology read,
  // not just between later steps.
  EXPECT_EQ(machine.reads, 0);
  EXPECT_EQ(devices.created, 0);
  EXPECT_TRUE(gate_free());
}

TEST_F(MappingSessionTest, SecondSessionFailsAtTheGateAndCreatesNoDevice) {
  // Stands for the other session. It has to stay alive until the test ends, because losing it
  // would free the gate and let the start through.
  auto held = virtual_display::create_session_gate(
      std::vector<virtual_display::RequestedMonitor>{{0, {1920, 1080, 60, 1}}}, section);
  ASSERT_TRUE(held.has_value());
  auto session = start({group(0, kMonitorA)});
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().to_display(),
            "session-gate: another VORN mapping session is already running");
  // The gate is taken before the device is made, so a refused session has nothing to roll back.
  EXPECT_EQ(devices.created, 0);
}

TEST_F(MappingSessionTest, UnknownTargetFailsBeforeTheGate) {
  // No monitor of the fake machine has this id, so the target cannot be resolved.
  auto session = start({group(4, "mon-x")});
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().stage, MappingStage::Target);
  EXPECT_EQ(session.error().group_id, 4u);
  EXPECT_EQ(devices.created, 0);
  EXPECT_TRUE(gate_free());
}

TEST_F(MappingSessionTest, DeviceFailureRollsBackAndReleasesTheGate) {
  // Makes device creation fail at a point where the gate is already held, so the rollback has a
  // gate to release but no running device.
  devices.create_result = 0x80070005;
  auto session = start({group(0, kMonitorA)});
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error().stage, MappingStage::Device);
  EXPECT_TRUE(gate_free());
}

TEST_F(MappingSessionTest, StopSignalsEveryRendererLastGroupFirstBeforeJoiningAny) {
  // Three mirrored groups need three physical targets, since a target may belong to one group
  // only. This one spans x from -1920 to 0, left of the origin.
  machine.monitors.push_back(monitor_of(topology::testing_support::physical_display(
      "mon-c", "\\\\.\\DISPLAY3", {-1920, 0, 0, 1080})));
  auto session = start({group(0, kMonitorA), group(1, kMonitorB), group(2, "mon-c")});
  ASSERT_TRUE(session.has_value()) << session.error().to_display();
  // Read before the stop, which empties the renderer slots; afterwards there would be no renderer
  // to ask.
  std::vector<std::string> owners;
  for (const MappingGroupRuntime& g : session->groups())
    owners.push_back(g.renderer->debug_owner());
  // Records up to this index come from the start; the loop below looks only at those the stop
  // adds.
  const std::size_t before = capture.records("renderer", "lifecycle").size();
  ASSERT_TRUE(cli_stop_mapping_session(*session).has_value());
  auto records = capture.records("renderer", "lifecycle");
  std::vector<std::string> steps;
  for (std::size_t i = before; i < records.size(); ++i) {
    const std::string& m = records[i].message;
    // Cutting each message at the matched word drops any prefix, and records with neither word are
    // skipped.
    for (const char* word : {"request-stop owner=", "join enter owner="})
      if (auto at = m.find(word); at != std::string::npos) steps.push_back(m.substr(at));
  }
  ASSERT_GE(steps.size(), 4u);
  // Groups 2, 1 and 0 are all told to stop before the first join, so the renderers can wind down
  // at the same time instead of one after another.
  EXPECT_EQ(steps[0], "request-stop owner=" + owners[2]);
  EXPECT_EQ(steps[1], "request-stop owner=" + owners[1]);
  EXPECT_EQ(steps[2], "request-stop owner=" + owners[0]);
  EXPECT_EQ(steps[3], "request-stop owner=" + owners[2]);  // the join of the last group
  EXPECT_EQ(steps[4], "join enter owner=" + owners[2]);
}

TEST_F(MappingSessionTest, ReleasingARunningSessionStopsIt) {
  {
    auto session = start({group(0, kMonitorA)});
    ASSERT_TRUE(session.has_value()) << session.error().to_display();
  }
  // The closing brace above destroyed the session with no explicit stop, so its destructor did the
  // work.
  EXPECT_EQ(devices.closed, 1);
  EXPECT_TRUE(gate_free());
}

TEST_F(MappingSessionTest, RecoveryTakesTheRendererAndSnapshotAndGivesThemBack) {
  auto session = start({group(0, kMonitorA)});
  ASSERT_TRUE(session.has_value()) << session.error().to_display();
  // The gate is kept to check that the same one travels with the group, and not a new one made for
  // the recovery.
  const auto old_gate = session->groups()[0].gate;
  MappingGroupRuntime taken = take_recovery_group(*session, 0);
  // Only the contents are taken: the group keeps its place in the list, so the indexes of the
  // session's groups stay valid during a recovery.
  EXPECT_FALSE(session->groups()[0].renderer.has_value());
  EXPECT_FALSE(session->groups()[0].snapshot.has_value());
  EXPECT_TRUE(taken.renderer.has_value());
  EXPECT_EQ(taken.gate, old_gate);
  return_recovered_group(*session, std::move(taken), std::nullopt, true);
  EXPECT_TRUE(session->groups()[0].renderer.has_value());
  EXPECT_TRUE(session->groups()[0].snapshot.has_value());
}

TEST_F(MappingSessionTest, TargetWindowsGoToTheVirtualMonitorAndComeBackAtTheStop) {
  window_migration::testing_support::FakeWindow app;
  app.normal = {100, 100, 900, 700};
  const window_migration::Hwnd hwnd = windows.add(app).hwnd;
  // Looked up before the start moves the window, to be compared with the place it has after the
  // stop.
  const window_migration::Hmonitor desk =
      windows.monitor_from_window(hwnd, window_migration::win32::kMonitorDefaultToNull);
  auto session = start({group(0, kMonitorA)});
  ASSERT_TRUE(session.has_value()) << session.error().to_display();
  const window_migration::WindowMigration& migration = *session->groups()[0].snapshot;
  EXPECT_EQ(migration.virtual_source_id, "vorn:connector:0");
  {
    // The history has its own lock because the scanner may work on it meanwhile. The inner scope
    // frees it before the stop, which could otherwise wait for a lock held by this very thread.
    std::lock_guard lock(migration.history->lock);
    ASSERT_EQ(migration.history->windows.size(), 1u);
    EXPECT_TRUE(migration.history->windows[0].moved);
  }
  EXPECT_TRUE(migration.scanner.has_value());
  ASSERT_TRUE(cli_stop_mapping_session(*session).has_value());
  EXPECT_EQ(capture.records("windows", "stop-selected").size(), 1u);  // found on the virtual one
  EXPECT_EQ(windows.monitor_from_window(hwnd, window_migration::win32::kMonitorDefaultToNull),
            desk);
}

TEST_F(MappingSessionTest, WindowFailuresFailTheStartWithStageWindowsAndRollItBack) {
  // The two cases fail on either side of device creation: the snapshot before it, with 0 devices,
  // and the hung window after it, with 1.
  struct Case {
    const char* name;
    bool hung_window;  // else the enumeration fails at the snapshot
    const char* message;
    int devices_created;
  };
  for (const Case& c :
       {Case{"hung window", true,
             "window responsiveness check failed before the next placement (pid 100, class App)",
             1},
        Case{"snapshot", false, "EnumWindows failed: ", 0}}) {
    SCOPED_TRACE(c.name);
    // A new machine for each case keeps the failure settings and device counts of one from
    // reaching the next.
    FakeSessionMachine machine_of_case;
    window_migration::testing_support::FakeWindow app;
    app.normal = {100, 100, 900, 700};
    app.hung = c.hung_window;
    machine_of_case.windows.add(app);
    if (!c.hung_window) machine_of_case.windows.fail_enum_windows = 5;
    auto session = machine_of_case.start({group(2, kMonitorA)}, sink, cancel);
    ASSERT_FALSE(session.has_value());
    EXPECT_EQ(session.error().stage, MappingStage::Windows);
    EXPECT_EQ(session.error().group_id, 2u);
    // A search limited to position 0 tests for a prefix, so the snapshot case need not spell out
    // the text after the colon.
    EXPECT_EQ(session.error().message.rfind(c.message, 0), 0u) << session.error().message;
    // A failing enumeration fails the stop's physical snapshot too.
    EXPECT_EQ(session.error().cleanup_incomplete, !c.hung_window) << session.error().to_display();
    EXPECT_EQ(machine_of_case.devices.created, c.devices_created);
    EXPECT_EQ(machine_of_case.devices.closed, c.devices_created);
    // gate_free would probe the fixture's own section, which these sessions never used.
    EXPECT_TRUE(virtual_display::create_session_gate(
                    std::vector<virtual_display::RequestedMonitor>{{0, {1920, 1080, 60, 1}}},
                    machine_of_case.section)
                    .has_value());
  }
  EXPECT_TRUE(ready_events().empty());
}

}  // namespace
}  // namespace vorn::mapping
