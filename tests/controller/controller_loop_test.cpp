/*
 * Drives a ControllerLoop on one thread, with fakes in place of the services, the UI and the
 * workers. Tests queue messages on a channel, pump runs one pass of the loop for each, and the
 * results are read from the posted statuses, the captured log and the jobs the fakes recorded.
 * Stop and recovery workers do not run by themselves: a test has to send the stop worker's answer
 * or run the recovery functions, which lets it look at the loop while that work is still pending.
 */
#include "controller/controller_loop.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "controller/fake_controller_services.h"
#include "controller/recording_controller_ui.h"
#include "mapping/fake_session_machine.h"
#include "mapping/session_workers.h"
#include "support/diagnostics_capture.h"

namespace vorn::controller {
namespace {

using config::MappingGroupRequest;
using mapping::ControllerMessage;
using mapping::ControllerRequest;
using mapping::MappingError;
using mapping::MappingStage;
using mapping::StartupCancellation;
using mapping::testing_support::group;
using mapping::testing_support::kMonitorA;
using mapping::testing_support::kMonitorB;
using renderer_host::RendererNotice;
using streaming_host::SunshineCommand;
using testing_support::FakeControllerServices;
using testing_support::RecordingControllerUi;
using ::vorn::test::DiagnosticsCapture;

// The bytes sit in a literal of their own because a hex escape takes in every hex digit that
// follows it; joining neighbouring literals happens only after the escapes are read.
#define ELLIPSIS "\xE2\x80\xA6"
#define APOSTROPHE "\xE2\x80\x99"

using Groups = std::vector<MappingGroupRequest>;

// Groups without a mirror target, with consecutive ids from first_id; a count of 0 gives an empty
// plan.
Groups stream_only(std::uint32_t count, std::uint32_t first_id = 0) {
  Groups groups;
  for (std::uint32_t i = 0; i < count; ++i) groups.push_back(group(first_id + i, std::nullopt));
  return groups;
}

// The controller's loop driven one pass at a time on the fake services: every queued message
// gets the pass controller_loop gives it.
class ControllerLoopTest : public testing::Test {
 protected:
  void SetUp() override { make_loop(); }

  // The assignment builds the new loop before it destroys the old one, so a test that replaces a
  // loop resets the pointer first. start_up runs before a message is dispatched.
  void make_loop() {
    loop = std::make_unique<ControllerLoop>(channel.first, ui, shutdown_flag, services);
    loop->start_up();
  }

  void send(ControllerMessage message) {
    ASSERT_TRUE(channel.first.send(std::move(message)).has_value());
  }
  // Wraps one request alternative in the two layers the channel carries. It only queues; nothing
  // happens until pump runs.
  template <class Request>
  void request(Request request) {
    send(ControllerMessage{ControllerMessage::Request{ControllerRequest{std::move(request)}}});
  }
  // Runs passes until the channel is empty; false once the loop has ended.
  bool pump() {
    // The order within a pass matters: the desktop state is applied before the message is handled,
    // and housekeeping then decides whether the loop goes on. An empty channel means no pass at
    // all, so a test without a message calls housekeeping itself. When housekeeping ends the loop,
    // messages still queued stay unread.
    for (;;) {
      auto message = channel.second.try_receive();
      if (!message) return true;
      loop->apply_desktop();
      loop->dispatch(std::move(*message));
      if (!loop->housekeeping()) return false;
    }
  }
  // Sends a start and runs it to the end of the queue. kind and attempt are the raw numbers of the
  // request, 0 being a user start. The returned token is the one the request shares, so a test can
  // cancel through it.
  std::shared_ptr<StartupCancellation> start(Groups groups, std::uint8_t kind = 0,
                                             std::uint8_t attempt = 0) {
    auto cancellation = std::make_shared<StartupCancellation>();
    request(ControllerRequest::Start{std::move(groups), cancellation, kind, attempt});
    // A non-fatal check, because the fatal ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_TRUE(pump());
    return cancellation;
  }
  void start_running(Groups groups) {
    start(std::move(groups));
    ASSERT_TRUE(loop->running()) << last_title();
  }
  // Leaves the message in the queue, so the caller chooses when to pump. The default argument is
  // evaluated at each call, which gives every restart a fresh token.
  void restart(
      std::shared_ptr<StartupCancellation> cancellation = std::make_shared<StartupCancellation>()) {
    request(ControllerRequest::Restart{std::move(cancellation)});
  }
  // The stop worker's answer for the run it was handed last.
  void finish_stop(std::optional<MappingError> error = std::nullopt) {
    // back() on an empty list would be undefined, so a stop must have been handed off before it
    // can be answered.
    ASSERT_FALSE(services.stopping.empty());
    send(ControllerMessage{
        ControllerMessage::StopFinished{std::move(error), services.stopping.back().session_id}});
  }
  // group_index is the position in the session, not the group id. The notice takes the real path
  // through the group's gate, and the caller must pump before the loop acts on it.
  void notice(RendererNotice notice, std::size_t group_index = 0) {
    const auto& g = loop->run()->session.groups().at(group_index);
    g.gate->report(std::move(notice));
  }
  const mapping::MappingGroupRuntime& group_of(std::size_t index) {
    return loop->run()->session.groups().at(index);
  }

  // Gives an empty title when no summary has been posted, so a failed comparison prints instead of
  // reading an empty optional.
  std::string last_title() { return ui.last_summary().value_or(ControllerStatus::Summary{}).title; }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& summary : ui.summaries()) out.push_back(summary.title);
    return out;
  }
  // Picks one alternative out of the posted statuses and keeps the order in which they were
  // posted.
  template <class Status>
  std::vector<Status> statuses() {
    std::vector<Status> out;
    for (const ControllerStatus& status : ui.posted)
      if (const auto* s = std::get_if<Status>(&status.value)) out.push_back(*s);
    return out;
  }
  // Only the start commands given to the streaming fake, in order; other commands, such as those
  // that stop instances, are passed over.
  std::vector<SunshineCommand::Start> sunshine_starts() {
    std::vector<SunshineCommand::Start> out;
    for (const auto& command : services.streaming->commands)
      if (const auto* s = std::get_if<SunshineCommand::Start>(&command.value)) out.push_back(*s);
    return out;
  }

  // Members are built in this order and destroyed in reverse. The loop is constructed with the
  // sender, the UI, the flag and the services, so these are declared before it and outlive it.
  DiagnosticsCapture capture;
  FakeControllerServices services;
  RecordingControllerUi ui;
  std::atomic<bool> shutdown_flag{false};
  std::pair<mapping::ControllerSender, core::Receiver<ControllerMessage>> channel =
      core::make_channel<ControllerMessage>();
  std::unique_ptr<ControllerLoop> loop;  // released first: its run lives on the machine
};

// The first start of a loop gets generation 1, and the group is announced with the monitor it
// mirrors. Both titles are compared as a full list, so an extra summary between them would fail
// the test.
TEST_F(ControllerLoopTest, AStartRunsTheSessionAndAnnouncesItsGroups) {
  start_running({group(0, kMonitorA)});
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"Creating virtual display" ELLIPSIS, "Mapping is active"}));
  const auto ready = statuses<ControllerStatus::GroupReady>();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].info.mirror_target, std::string(kMonitorA));
  EXPECT_EQ(loop->generation(), 1u);
  EXPECT_EQ(capture.records("controller", "running").size(), 1u);
}

// Compares the counts of posted statuses and started sessions before and after each refused start.
// The generation has to stay at 1 as well, since a dropped start that raised it would make the
// events of the active run look out of date.
TEST_F(ControllerLoopTest, AStartWhileARunIsActiveOrAStopIsPendingIsDroppedSilently) {
  start_running({group(0, kMonitorA)});
  const std::size_t posted = ui.posted.size();
  start({group(1, kMonitorB)});
  EXPECT_EQ(ui.posted.size(), posted);
  EXPECT_EQ(services.started.size(), 1u);

  request(ControllerRequest::Stop{});
  ASSERT_TRUE(pump());
  ASSERT_TRUE(loop->stop_pending());
  const std::size_t stopping = ui.posted.size();
  start({group(1, kMonitorB)});
  EXPECT_EQ(ui.posted.size(), stopping);
  EXPECT_EQ(services.started.size(), 1u);
  EXPECT_EQ(loop->generation(), 1u);
}

TEST_F(ControllerLoopTest, AMonitorThatFailedToStartRefusesMirrorPlansAndRunsStreamOnlyOnes) {
  // Set before the loop is built, because the monitor is started within make_loop.
  services.monitor_error = "RegisterClassW(desktop monitor) failed: denied (0x80070005)";
  // The old loop has to be gone before its replacement starts; without this both would exist for a
  // moment on the same services.
  loop.reset();
  ui.posted.clear();
  make_loop();
  ASSERT_EQ(ui.summaries().size(), 1u);
  EXPECT_EQ(ui.summaries()[0],
            (ControllerStatus::Summary{"Desktop monitor unavailable", *services.monitor_error,
                                       RunState::Stopped, false, false, false}));
  EXPECT_FALSE(*services.monitor_running);

  // One mirror group is enough to refuse the whole plan: group 0 needs no monitor, yet no session
  // is started for it either.
  start({group(0, std::nullopt), group(1, kMonitorA)});
  EXPECT_EQ(last_title(), "Desktop monitor unavailable; restart VORN");
  EXPECT_EQ(ui.last_summary()->detail, *services.monitor_error);
  EXPECT_TRUE(services.started.empty());

  start_running(stream_only(1));
}

// One way a start can be labelled: the raw kind and attempt of the request, then the title, state
// and log stage they must lead to.
struct StartingCase {
  std::uint8_t kind;
  std::uint8_t attempt;
  std::string title;
  RunState state;
  std::string log_stage;
};
void PrintTo(const StartingCase& c, std::ostream* os) {
  *os << "kind " << int(c.kind) << " attempt " << int(c.attempt);
}

class StartingSummary : public ControllerLoopTest,
                        public testing::WithParamInterface<StartingCase> {};

// Runs and stops a session first, so the labelled start is not the first one the loop has seen and
// has to take its title from the request alone.
TEST_P(StartingSummary, NamesTheKindOfStart) {
  const StartingCase& c = GetParam();
  start_running({group(0, kMonitorA)});
  request(ControllerRequest::Stop{});
  ASSERT_TRUE(pump());
  finish_stop();
  ASSERT_TRUE(pump());
  ui.posted.clear();
  // The session above has already logged its own start, so the test checks that one record is
  // added instead of expecting a total.
  const std::size_t logged = capture.records("controller", c.log_stage).size();

  start({group(0, kMonitorA)}, c.kind, c.attempt);
  // Two summaries are due, the one for the beginning and the one for the outcome; only the first
  // depends on the kind.
  ASSERT_EQ(ui.summaries().size(), 2u);
  EXPECT_EQ(ui.summaries()[0],
            (ControllerStatus::Summary{c.title, "", c.state, false, true, false}));
  EXPECT_EQ(capture.records("controller", c.log_stage).size(), logged + 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StartingSummary,
                         testing::Values(StartingCase{0, 0, "Creating virtual display" ELLIPSIS,
                                                      RunState::Starting, "start"},
                                         StartingCase{1, 0, "Restarting mapping" ELLIPSIS,
                                                      RunState::Starting, "start"},
                                         StartingCase{2, 2, "Reconnect attempt 2 of 2" ELLIPSIS,
                                                      RunState::Reconnecting, "reconnect-start"}));

// A plan with the capture method it must lead to. A case without a log line expects no ports and
// no Sunshine starts, and its capture value is not compared.
struct CaptureCase {
  std::string name;
  Groups groups;
  std::optional<std::string> log;  // the capture line, none when no port is reserved
  mapping::SunshineCapture capture;
};
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class CaptureChoice : public ControllerLoopTest, public testing::WithParamInterface<CaptureCase> {};

// The choice is made once per run: one log line, and the same capture in every start command. Each
// command also carries the run's generation and the port reserved under its group id.
TEST_P(CaptureChoice, CountsTheProjectedDuplicatingProcesses) {
  const CaptureCase& c = GetParam();
  start_running(c.groups);
  const auto lines = capture.records("controller", "sunshine-capture");
  // A plan of mirrors alone reserves no port, so there is no line to compare and the remaining
  // checks do not apply.
  if (!c.log) {
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(loop->run()->sunshine_ports.empty());
    EXPECT_TRUE(sunshine_starts().empty());
    return;
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, *c.log);
  const auto starts = sunshine_starts();
  ASSERT_FALSE(starts.empty());
  for (const auto& s : starts) {
    EXPECT_EQ(s.capture, c.capture);
    EXPECT_EQ(s.request, loop->generation());
    EXPECT_EQ(s.port, loop->run()->sunshine_ports.at(s.group_id));
  }
}

// stream_only uses ids 0 to 3, so the mirror takes 4 and the ids stay distinct.
Groups four_stream_and_a_mirror() {
  Groups groups = stream_only(4);
  groups.push_back(group(4, kMonitorA));
  return groups;
}

// The first two plans sit on either side of the limit. Four stream-only groups project 4
// processes, which still fits the limit of 4 and keeps auto; the added mirror makes it 5 and
// switches to wgc, though the number of managed instances stays at 4.
INSTANTIATE_TEST_SUITE_P(
    Plans, CaptureChoice,
    testing::Values(
        CaptureCase{"four_stream_only_and_a_mirror", four_stream_and_a_mirror(),
                    "selected capture=wgc for 4 managed Sunshine instance(s); projected DDA "
                    "processes=5 (limit=4)",
                    mapping::SunshineCapture::Wgc},
        CaptureCase{"four_stream_only", stream_only(4),
                    "selected capture=auto for 4 managed Sunshine instance(s); projected DDA "
                    "processes=4 (limit=4)",
                    mapping::SunshineCapture::Auto},
        CaptureCase{"mirrors_only",
                    {group(0, kMonitorA), group(1, kMonitorB)},
                    std::nullopt,
                    mapping::SunshineCapture::Auto}),
    [](const testing::TestParamInfo<CaptureCase>& p) { return p.param.name; });

// Only group 1 has no mirror target, so it alone gets an instance, even though it is second in the
// plan.
TEST_F(ControllerLoopTest, StreamOnlyGroupsGetTheirInstanceAndItsReportOfTheirGeneration) {
  start_running({group(0, kMonitorA), group(1, std::nullopt)});
  const auto starts = sunshine_starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].group_id, 1u);
  EXPECT_EQ(starts[0].port, 54321 + 27);
  EXPECT_EQ(starts[0].display_id, group_of(1).ready.sunshine_id);

  // Builds a report by hand so that its request number can be wrong. The port it started on,
  // 54350, differs from the requested 54348, so a status that mixed up the two would be noticed.
  const auto report = [&](std::uint64_t request) {
    send(ControllerMessage{ControllerMessage::Sunshine{
        mapping::SunshineReport{starts[0].display_id, request, 1, starts[0].port, 54350}}});
    ASSERT_TRUE(pump());
  };
  // With the run at generation 1 this report claims 0 and must be ignored; the next one differs
  // only in that number and is shown.
  report(loop->generation() - 1);
  EXPECT_TRUE(statuses<ControllerStatus::Sunshine>().empty());
  report(loop->generation());
  const auto shown = statuses<ControllerStatus::Sunshine>();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].started, 54350);
  EXPECT_EQ(shown[0].requested_port, starts[0].port);
}

// Every event that must be ignored fails one test: the wrong generation, a sequence the gate does
// not have, or a closed gate. An accepted renderer error would stop the run, so the unchanged
// count of statuses and running() show that none got through.
TEST_F(ControllerLoopTest, EventsOfAnOlderGenerationOrAClosedOrReplacedGateChangeNothing) {
  start_running({group(0, kMonitorA)});
  const auto& g = group_of(0);
  // Puts the notice on the channel directly instead of through the gate, which lets a test choose
  // a sequence and generation the gate would not give.
  const auto event = [&](std::uint64_t sequence, std::uint64_t generation) {
    send(ControllerMessage{ControllerMessage::Mapping{
        mapping::MappingEvent{renderer_host::GroupNotice{
            RendererNotice{RendererNotice::Error{"device removed"}}, sequence, 0}},
        generation}});
    ASSERT_TRUE(pump());
  };
  const std::size_t posted = ui.posted.size();
  event(g.gate->sequence(), loop->generation() + 1);
  event(g.gate->sequence() + 1000, loop->generation());  // a replaced gate's
  g.gate->close();
  event(g.gate->sequence(), loop->generation());
  send(ControllerMessage{ControllerMessage::Mapping{
      mapping::MappingEvent{mapping::MappingEvent::GroupReady{g.ready}}, loop->generation() - 1}});
  ASSERT_TRUE(pump());
  EXPECT_EQ(ui.posted.size(), posted);
  EXPECT_TRUE(loop->running());
  // With the gate open again, the same kind of event is accepted. This shows that the earlier ones
  // were dropped for their sequence, generation or gate, not because the message was badly formed.
  g.gate->open();
  event(g.gate->sequence(), loop->generation());
  // The error summary is the last but one, because the stop it causes posts its own summary after
  // it.
  EXPECT_EQ(ui.summaries().at(ui.summaries().size() - 2).title, "Output 1 stopped unexpectedly");
}

TEST_F(ControllerLoopTest, FrameRatesAreClampedAndHeldBackWhileTheGroupIsNotRestored) {
  start_running({group(0, kMonitorA), group(1, kMonitorB)});
  // 1500 is above the highest rate shown and becomes 999; 60 passes unchanged.
  notice({RendererNotice::FrameRate{1500}}, 0);
  notice({RendererNotice::FrameRate{60}}, 1);
  ASSERT_TRUE(pump());
  auto rates = statuses<ControllerStatus::FrameRate>();
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_EQ(rates[0].fps, 999u);
  EXPECT_EQ(rates[1].fps, 60u);

  // The desktop moved on: both groups are queued for recovery, and one worker starts per pass,
  // so group 1 still presents through its open gate while its record is not restored.
  ui.posted.clear();
  // The word holds the revision above bit 0, so 2 * 2 + 1 is revision 2 with capture allowed. The
  // new revision alone is enough to send both groups to recovery.
  services.desktop->store(2 * 2 + 1);
  // The notice also gives pump a pass to run; with an empty channel it would return before the
  // loop saw the new word.
  notice({RendererNotice::FrameRate{60}}, 1);
  ASSERT_TRUE(pump());
  ASSERT_EQ(services.workers.jobs.size(), 1u);
  EXPECT_EQ(services.workers.jobs[0].group_id, 0u);
  EXPECT_TRUE(group_of(1).gate->is_open());
  rates = statuses<ControllerStatus::FrameRate>();
  // A status is still posted, but without a number, so the UI clears the old rate instead of
  // keeping it.
  EXPECT_FALSE(rates.empty());
  for (const auto& rate : rates) EXPECT_EQ(rate.fps, std::nullopt) << rate.group_id;
}

// The error of one group ends the run for both. Titles count outputs from 1 while the error text
// uses the group id, so the same group appears as Output 2 and as group 1. The error travels with
// the run to the stop worker as first_error.
TEST_F(ControllerLoopTest, ARendererErrorStopsTheWholeRun) {
  start_running({group(0, kMonitorA), group(1, kMonitorB)});
  notice({RendererNotice::Error{"device removed"}}, 1);
  ASSERT_TRUE(pump());
  const auto summaries = ui.summaries();
  ASSERT_GE(summaries.size(), 2u);
  EXPECT_EQ(summaries[summaries.size() - 2],
            (ControllerStatus::Summary{"Output 2 stopped unexpectedly", "device removed",
                                       RunState::Degraded, true, false, false}));
  EXPECT_EQ(last_title(), "Restoring windows and display topology" ELLIPSIS);
  EXPECT_FALSE(loop->running());
  ASSERT_EQ(services.stopping.size(), 1u);
  ASSERT_TRUE(services.stopping[0].first_error.has_value());
  EXPECT_EQ(services.stopping[0].first_error->to_display(), "group 1 renderer: device removed");
  const auto logged = capture.records("controller", "renderer");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].message, "Output 2 stopped unexpectedly: device removed");
}

// A failed restart keeps its groups, which the last flag of the summary offers to the user. A
// later user start drops them, even when that start fails too.
TEST_F(ControllerLoopTest, AUserStartDiscardsTheGroupsAFailedRestartKept) {
  services.start_error = MappingError(MappingStage::Device, "no device");
  start({group(0, kMonitorA)}, 1);
  EXPECT_EQ(ui.last_summary(),
            (ControllerStatus::Summary{"Manual restart failed", "device: no device",
                                       RunState::Stopped, false, false, true}));
  start({group(1, kMonitorB)});
  EXPECT_EQ(last_title(), "Couldn" APOSTROPHE "t start mapping");
  // The error is cleared so that the restart would succeed if it still found groups; an unchanged
  // count then proves there were none.
  services.start_error.reset();
  const std::size_t starts = services.started.size();
  restart();
  ASSERT_TRUE(pump());
  EXPECT_EQ(services.started.size(), starts);
  EXPECT_FALSE(loop->running());
}

// The counterpart without a user start in between: the kept groups are still there, and the
// restart runs them.
TEST_F(ControllerLoopTest, ARestartAfterAFailedRestartRetriesTheKeptGroups) {
  services.start_error = MappingError(MappingStage::Device, "no device");
  start({group(0, kMonitorA)}, 1);
  services.start_error.reset();
  restart();
  ASSERT_TRUE(pump());
  ASSERT_TRUE(loop->running());
  EXPECT_EQ(services.started.back(), (Groups{group(0, kMonitorA)}));
  EXPECT_EQ(ui.summaries()[ui.summaries().size() - 2].title, "Restarting mapping" ELLIPSIS);
}

// What happens between the stop of a restart and its second start. Only Clean may lead to that
// start.
enum class RestartEnd { Clean, StopError, Shutdown, Cancelled };
void PrintTo(RestartEnd end, std::ostream* os) {
  // Indexed by the enumerator's value, so the names must stay in the order of the enum.
  constexpr const char* names[] = {"Clean", "StopError", "Shutdown", "Cancelled"};
  *os << names[static_cast<int>(end)];
}

class RestartDuringRun : public ControllerLoopTest,
                         public testing::WithParamInterface<RestartEnd> {};

// A restart of an active run is a stop followed by a start. The groups must wait for the stop
// worker's answer, and an error, a shutdown or a cancelled token during that wait gives up the
// second start.
TEST_P(RestartDuringRun, StartsTheSameGroupsOnlyAfterACleanStop) {
  const Groups groups{group(0, kMonitorA), group(1, std::nullopt)};
  start_running(groups);
  auto cancellation = std::make_shared<StartupCancellation>();
  restart(cancellation);
  ASSERT_TRUE(pump());
  ASSERT_TRUE(loop->stop_pending());
  EXPECT_EQ(last_title(), "Restoring windows and display topology" ELLIPSIS);

  std::optional<MappingError> error;
  switch (GetParam()) {
    case RestartEnd::Clean: break;
    case RestartEnd::StopError: error = MappingError(MappingStage::Stop, "device stuck"); break;
    case RestartEnd::Shutdown: request(ControllerRequest::Shutdown{}); break;
    case RestartEnd::Cancelled: cancellation->cancelled = true; break;
  }
  // Lets the loop take in the shutdown request while the stop is still pending. It must keep
  // running here, as the stop's result has yet to arrive.
  ASSERT_TRUE(pump());
  finish_stop(error);
  const bool ended = !pump();
  if (GetParam() == RestartEnd::Clean) {
    EXPECT_TRUE(loop->running());
    EXPECT_EQ(services.started.size(), 2u);
    EXPECT_EQ(services.started.back(), groups);
    EXPECT_EQ(last_title(), "Mapping is active");
    return;
  }
  // Of the three that start nothing, only the shutdown ends the loop; after an error or a cancel
  // it stays idle and ready.
  EXPECT_EQ(ended, GetParam() == RestartEnd::Shutdown);
  EXPECT_EQ(services.started.size(), 1u);
  EXPECT_FALSE(loop->running());
  // finish_stop took a copy, so error still tells which title is due.
  EXPECT_EQ(last_title(), error ? "Mapping stopped with errors" : "Choose a display to start");
}

INSTANTIATE_TEST_SUITE_P(Ends, RestartDuringRun,
                         testing::Values(RestartEnd::Clean, RestartEnd::StopError,
                                         RestartEnd::Shutdown, RestartEnd::Cancelled));

// Here the user's stop comes first and the restart finds no active run, only one being stopped. It
// must take the groups from that one and still wait: the count stays at 1 until the stop is
// finished.
TEST_F(ControllerLoopTest, ARestartWhileTheStopWorkerRunsReusesTheGroupsBeingStopped) {
  const Groups groups{group(0, kMonitorA)};
  start_running(groups);
  request(ControllerRequest::Stop{});
  ASSERT_TRUE(pump());
  ASSERT_TRUE(loop->stop_pending());
  restart();
  ASSERT_TRUE(pump());
  EXPECT_EQ(services.started.size(), 1u);
  finish_stop();
  ASSERT_TRUE(pump());
  ASSERT_TRUE(loop->running());
  EXPECT_EQ(services.started.back(), groups);
}

// A recovery worker holds part of the run, so the run cannot be handed to the stop worker before
// that part is back. Until then running() stays true and the worker's cancel flag is set.
TEST_F(ControllerLoopTest, TheStopHandOffWaitsForEveryRecoveryWorker) {
  start_running({group(0, kMonitorA)});
  notice({RendererNotice::TopologyLost{}});
  ASSERT_TRUE(pump());
  ASSERT_EQ(services.workers.jobs.size(), 1u);  // the lost renderer is being rebuilt
  request(ControllerRequest::Stop{});
  ASSERT_TRUE(pump());
  EXPECT_TRUE(services.stopping.empty());
  EXPECT_TRUE(loop->running());
  EXPECT_TRUE(services.workers.jobs[0].cancel->load());

  // The cancelled worker's result goes to the cleanup worker, which hands its resources back.
  mapping::RecoveryJob job = services.workers.take_job();
  // Called on the test's own thread in place of a worker thread. The result waits in the channel
  // until the next pump.
  mapping::recover_group_worker(std::move(job),
                                services.machine.environment().renderer_environment());
  ASSERT_TRUE(pump());
  EXPECT_TRUE(loop->running());
  ASSERT_EQ(services.workers.cleanups.size(), 1u);
  mapping::recovery_cleanup_worker(channel.first, std::move(services.workers.cleanups[0]));
  ASSERT_TRUE(pump());
  EXPECT_FALSE(loop->running());
  ASSERT_EQ(services.stopping.size(), 1u);
  // The group is still in the session, so the stop worker also gets to clean up what the recovery
  // had taken.
  EXPECT_EQ(services.stopping[0].session.groups().size(), 1u);
}

// The count goes 1 at start_up, 2 after the first stop and 3 after the second. Starting a run adds
// nothing, which the check at the top of each round shows.
TEST_F(ControllerLoopTest, StopAllReachesTheWorkerAtStartUpAndAtEveryHandOff) {
  EXPECT_EQ(services.streaming->stop_alls(), 1);
  for (int run = 1; run <= 2; ++run) {
    start_running(stream_only(1));
    EXPECT_EQ(services.streaming->stop_alls(), run);
    request(ControllerRequest::Stop{});
    ASSERT_TRUE(pump());
    EXPECT_EQ(services.streaming->stop_alls(), run + 1);
    finish_stop();
    ASSERT_TRUE(pump());
  }
  request(ControllerRequest::Stop{});  // no run: nothing is handed off
  ASSERT_TRUE(pump());
  EXPECT_EQ(services.streaming->stop_alls(), 3);
}

// With nothing to stop, the loop ends in the same pass and posts no summary. The desktop monitor
// and the streaming worker are ended by exit, not by the end of the passes.
TEST_F(ControllerLoopTest, AShutdownWithoutARunEndsAtTheNextHousekeeping) {
  request(ControllerRequest::Shutdown{});
  EXPECT_FALSE(pump());
  EXPECT_TRUE(ui.posted.empty());
  EXPECT_TRUE(*services.monitor_running);
  loop->exit();
  EXPECT_EQ(services.streaming->shutdowns, 1);
  EXPECT_FALSE(*services.monitor_running);
}

// The shutdown turns into a stop first. The loop may end only after the stop worker's answer, and
// that answer is posted before it does, so the user still sees the error.
TEST_F(ControllerLoopTest, AShutdownWithARunWaitsForTheStopAndPostsItsResult) {
  start_running({group(0, kMonitorA)});
  request(ControllerRequest::Shutdown{});
  ASSERT_TRUE(pump());
  EXPECT_EQ(last_title(), "Restoring windows and display topology" ELLIPSIS);
  EXPECT_TRUE(loop->housekeeping());  // the stop is pending
  finish_stop(MappingError(MappingStage::Stop, "device stuck"));
  EXPECT_FALSE(pump());
  EXPECT_EQ(ui.last_summary(),
            (ControllerStatus::Summary{"Mapping stopped with errors", "stop: device stuck",
                                       RunState::Stopped, false, false, false}));
}

// Builds the request itself because the token must be known to the hook, which sets it while the
// session is being started. The start succeeds and is then undone: every device created has to be
// closed again.
TEST_F(ControllerLoopTest, AStartCancelledWhileItRanIsStoppedAgain) {
  std::shared_ptr<StartupCancellation> cancellation = std::make_shared<StartupCancellation>();
  services.during_start = [&] { cancellation->cancelled = true; };
  request(ControllerRequest::Start{{group(0, kMonitorA)}, cancellation, 0, 0});
  ASSERT_TRUE(pump());
  EXPECT_FALSE(loop->running());
  EXPECT_EQ(last_title(), "Choose a display to start");
  EXPECT_EQ(services.machine.devices.closed, services.machine.devices.created);
}

// Stream-only groups do not depend on the monitor, so its failure starts no recovery and posts
// nothing. The loop remembers it, though: once the run has stopped, a mirror plan is refused while
// a stream-only plan still runs.
TEST_F(ControllerLoopTest, AMonitorFailureRecoversOnlyMirrorGroups) {
  start_running(stream_only(2));
  const std::size_t posted = ui.posted.size();
  send(ControllerMessage{ControllerMessage::Desktop{mapping::DesktopEvent::MonitorFailed}});
  ASSERT_TRUE(pump());
  EXPECT_TRUE(loop->run()->recoveries.empty());
  EXPECT_EQ(ui.posted.size(), posted);
  request(ControllerRequest::Stop{});
  ASSERT_TRUE(pump());
  finish_stop();
  ASSERT_TRUE(pump());

  start({group(0, kMonitorA)});
  EXPECT_EQ(ui.last_summary(),
            (ControllerStatus::Summary{
                "Desktop monitor unavailable; restart VORN",
                "Desktop monitor stopped; restart VORN. See diagnostics for the failed API.",
                RunState::Stopped, false, false, false}));
  start_running(stream_only(1));
}

// recoveries is keyed by group id, and only the mirror, id 1, gets an entry. The run itself goes
// on in the Degraded state.
TEST_F(ControllerLoopTest, AMonitorFailurePausesTheMirrorGroupsOfARun) {
  start_running({group(0, std::nullopt), group(1, kMonitorA)});
  send(ControllerMessage{ControllerMessage::Desktop{mapping::DesktopEvent::MonitorFailed}});
  ASSERT_TRUE(pump());
  EXPECT_EQ(loop->run()->recoveries.size(), 1u);
  EXPECT_TRUE(loop->run()->recoveries.contains(1));
  EXPECT_EQ(ui.last_summary()->detail,
            "Desktop monitor stopped; restart VORN. See diagnostics for the failed API.");
  EXPECT_EQ(ui.last_summary()->state, RunState::Degraded);
}

// 2 * 2 + 0 is revision 2 with bit 0 clear, so capture is not allowed. housekeeping is called
// directly because no message is queued. The job may only release the capture, as there is nothing
// to rebuild it on until the desktop returns.
TEST_F(ControllerLoopTest, ALockHasTheRenderersCaptureReleased) {
  start_running({group(0, kMonitorA)});
  services.desktop->store(2 * 2 + 0);
  ASSERT_TRUE(loop->housekeeping());
  EXPECT_EQ(last_title(), "Waiting for desktop" ELLIPSIS);
  ASSERT_EQ(services.workers.jobs.size(), 1u);
  EXPECT_TRUE(services.workers.jobs[0].release_only);
}

}  // namespace
}  // namespace vorn::controller
