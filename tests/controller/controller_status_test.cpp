/*
 * Checks the status texts of the controller and the helpers that post them. A table compares each
 * summary builder's title, detail, state and flags; further tests call finish_stop, begin_stop and
 * refresh_display_discovery directly with a recording UI. Where a helper also logs, the captured
 * records are compared with what was shown, since both must carry the same text. No controller
 * loop is needed.
 */
#include "controller/controller_status.h"

#include <gtest/gtest.h>

#include <ostream>

#include "controller/recording_controller_ui.h"
#include "mapping/fake_session_machine.h"
#include "support/diagnostics_capture.h"

namespace vorn::controller {
namespace {

using mapping::MappingError;
using mapping::MappingStage;
using testing_support::RecordingControllerUi;
using ::vorn::test::DiagnosticsCapture;
using Summary = ControllerStatus::Summary;

// The typographic ellipsis and apostrophe as their UTF-8 bytes.
#define ELLIPSIS "\xE2\x80\xA6"
#define APOSTROPHE "\xE2\x80\x99"

// A summary from its builder beside the texts and flags expected of it. The flags are 0 or 1
// instead of bool to keep the rows short, and name becomes the test's name, so it must be unique
// and hold no spaces.
struct SummaryCase {
  std::string name;
  Summary summary;
  std::string title;
  std::string detail;
  std::string_view state;
  int running, busy, restart_available;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class SummaryTable : public testing::TestWithParam<SummaryCase> {};

// Compares field by field instead of whole summaries, so a failure names the part that is wrong.
// The state is checked through its label, which covers run_state_label too.
TEST_P(SummaryTable, TitleDetailStateAndFlags) {
  const SummaryCase& c = GetParam();
  EXPECT_EQ(c.summary.title, c.title);
  EXPECT_EQ(c.summary.detail, c.detail);
  EXPECT_EQ(run_state_label(c.summary.state), c.state);
  EXPECT_EQ(c.summary.running, c.running == 1);
  EXPECT_EQ(c.summary.busy, c.busy == 1);
  EXPECT_EQ(c.summary.restart_available, c.restart_available == 1);
}

using namespace summaries;
// Only a failed restart and a reconnect that timed out offer a restart. Stopping is both running
// and busy, because the run still exists while it is taken down. Output numbers are printed as
// passed in, so the caller has to count from 1.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, SummaryTable,
    testing::Values(
        SummaryCase{"MonitorFailedToStart", desktop_monitor_unavailable("no window"),
                    "Desktop monitor unavailable", "no window", "Stopped", 0, 0, 0},
        SummaryCase{"StartRefused", start_refused_without_desktop_monitor("gone"),
                    "Desktop monitor unavailable; restart VORN", "gone", "Stopped", 0, 0, 0},
        SummaryCase{"PortsFailed", port_reservation_failed("port 54321 in use"),
                    "Couldn" APOSTROPHE "t reserve streaming ports", "port 54321 in use", "Stopped",
                    0, 0, 0},
        SummaryCase{"RestartFailed", restart_failed("plan: no groups"), "Manual restart failed",
                    "plan: no groups", "Stopped", 0, 0, 1},
        SummaryCase{"StartBegins", start_begins(), "Creating virtual display" ELLIPSIS, "",
                    "Starting", 0, 1, 0},
        SummaryCase{"RestartBegins", restart_begins(), "Restarting mapping" ELLIPSIS, "",
                    "Starting", 0, 1, 0},
        SummaryCase{"ReconnectBegins", reconnect_begins(2), "Reconnect attempt 2 of 2" ELLIPSIS, "",
                    "Reconnecting", 0, 1, 0},
        SummaryCase{"Active", mapping_active(), "Mapping is active", "", "Running", 1, 0, 0},
        SummaryCase{"ChooseADisplay", choose_a_display(), "Choose a display to start", "",
                    "Stopped", 0, 0, 0},
        SummaryCase{"CleanupErrors", cleanup_completed_with_errors("stop: x"),
                    "Cleanup completed with errors", "stop: x", "Stopped", 0, 0, 0},
        SummaryCase{"StartFailed", start_failed("device: y"), "Couldn" APOSTROPHE "t start mapping",
                    "device: y", "Stopped", 0, 0, 0},
        SummaryCase{"OutputStopped", output_stopped(2, "device lost"),
                    "Output 2 stopped unexpectedly", "device lost", "Degraded", 1, 0, 0},
        SummaryCase{"Stopping", stopping(), "Restoring windows and display topology" ELLIPSIS, "",
                    "Stopping", 1, 1, 0},
        SummaryCase{"StoppedWithErrors", stopped_with_errors("stop: z"),
                    "Mapping stopped with errors", "stop: z", "Stopped", 0, 0, 0},
        SummaryCase{"DiscoveryFailed", display_discovery_failed("QueryDisplayConfig"),
                    "Display discovery failed", "QueryDisplayConfig", "Stopped", 0, 0, 0},
        SummaryCase{"NeedsAttention", output_needs_attention(3, "paused"),
                    "Output 3 needs attention", "paused", "Degraded", 1, 0, 0},
        SummaryCase{"RestoringCapture", restoring_capture(), "Restoring capture" ELLIPSIS, "",
                    "Reconnecting", 1, 0, 0},
        SummaryCase{"WaitingForDesktop", waiting_for_desktop(), "Waiting for desktop" ELLIPSIS, "",
                    "Reconnecting", 1, 0, 0},
        SummaryCase{"ReconnectTimedOut", reconnect_timed_out("topology: late"),
                    "Automatic reconnect timed out",
                    "Automatic reconnect failed after 2 attempts: topology: late", "Stopped", 0, 0,
                    1}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(StatusTexts, EllipsisAndApostropheAreSingleCharacters) {
  // Three bytes each in UTF-8, never "..." or "'".
  EXPECT_EQ(restoring_capture().title, "Restoring capture\u2026");
  // The plain text has 17 bytes and the title 20; three full stops would also give 20, which is
  // why the text itself is compared above.
  EXPECT_EQ(restoring_capture().title.size(), std::string_view("Restoring capture").size() + 3);
  EXPECT_EQ(start_failed("").title.find('\''), std::string::npos);
}

// An error with the line it must produce and the log stage it is filed under.
struct StopCase {
  std::string name;
  MappingError error;
  std::string line;
  std::string stage;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class FinishStopWithError : public testing::TestWithParam<StopCase> {};

// One line serves both the summary's detail and the log. It is logged under the stage of the
// error, not always under stop, and with the id of the session, so the record can be matched to
// its run.
TEST_P(FinishStopWithError, ShowsAndLogsTheErrorLine) {
  DiagnosticsCapture capture;
  RecordingControllerUi ui;
  const auto id = diagnostics::MappingSessionId::new_id();
  finish_stop(id, GetParam().error, ui);
  ASSERT_EQ(ui.posted.size(), 1u);
  const Summary summary = *ui.last_summary();
  EXPECT_EQ(summary.title, "Mapping stopped with errors");
  EXPECT_EQ(summary.detail, GetParam().line);
  EXPECT_EQ(run_state_label(summary.state), "Stopped");
  const auto logged = capture.records("controller", GetParam().stage);
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back().message, GetParam().line);
  EXPECT_EQ(logged.back().level, diagnostics::Level::Error);
  EXPECT_EQ(logged.back().mapping_session_id, id.to_string());
}

// The group number appears only when the error has one: "group 2 first-frame: boom" against "stop:
// renderer hung".
INSTANTIATE_TEST_SUITE_P(
    ErrorLine, FinishStopWithError,
    testing::Values(StopCase{"WithGroup", MappingError(MappingStage::FirstFrame, 2, "boom"),
                             "group 2 first-frame: boom", "first-frame"},
                    StopCase{"WithoutGroup", MappingError(MappingStage::Stop, "renderer hung"),
                             "stop: renderer hung", "stop"}),
    [](const auto& param_info) { return param_info.param.name; });

// A clean stop is logged too, but under the stop stage, and the UI goes back to asking for a
// display.
TEST(FinishStop, WithoutErrorAsksForADisplay) {
  DiagnosticsCapture capture;
  RecordingControllerUi ui;
  finish_stop(diagnostics::MappingSessionId::new_id(), std::nullopt, ui);
  EXPECT_EQ(ui.last_summary()->title, "Choose a display to start");
  EXPECT_EQ(capture.records("controller", "stop").back().message, "mapping stopped");
}

// A null run is allowed and means there is nothing to stop, so the UI must not be told that a stop
// has begun.
TEST(BeginStop, WithoutARunPostsNothing) {
  RecordingControllerUi ui;
  begin_stop(nullptr, ui);
  EXPECT_TRUE(ui.posted.empty());
}

// Stopping has to reach two places: the run's own token and the flag of each recovery worker in
// flight. The flag is shared with the run's map, so the test can read through its own pointer what
// begin_stop stored.
TEST(BeginStop, MarksTheRunAndEveryRecoveryWorkerAsStopping) {
  RecordingControllerUi ui;
  auto worker = std::make_shared<std::atomic<bool>>(false);
  // The session has no groups, as begin_stop is only expected to set flags and post. The one
  // worker is listed under key 4.
  mapping::ActiveRun run{.session = mapping::MappingSession(mapping::SessionEnvironment{}),
                         .first_error = std::nullopt,
                         .event_sink = mapping::MappingEventSink([](mapping::MappingEvent) {}),
                         .sunshine_ports = {},
                         .cancellation = std::make_shared<mapping::StartupCancellation>(),
                         .recoveries = {},
                         .in_flight = {{4, worker}},
                         .generation = 1,
                         .session_id = {},
                         .use_wgc = false};
  begin_stop(&run, ui);
  EXPECT_TRUE(run.cancellation->cancelled.load());
  EXPECT_TRUE(worker->load());
  EXPECT_EQ(ui.last_summary()->title, "Restoring windows and display topology" ELLIPSIS);
}

// Whether the controller is busy, and whether a failed read may then be shown.
struct RefreshCase {
  std::string name;
  bool busy;
  bool posts_failure;
};

void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

class FailedDisplayRefresh : public testing::TestWithParam<RefreshCase> {};

// The failure summary says Stopped, which would replace the status of a run in progress. So a busy
// controller only logs it, while an idle one does both.
TEST_P(FailedDisplayRefresh, IsLoggedAndShownOnlyWhenIdle) {
  DiagnosticsCapture capture;
  RecordingControllerUi ui;
  // Holds the case's name, so the record found in the log is known to come from this refresh.
  const std::string text =
      "QueryDisplayConfig failed with Win32 error 31 (" + GetParam().name + ")";
  // The reader is passed in as a callable, which lets the test return a failure without asking the
  // system for its displays.
  refresh_display_discovery(ui, GetParam().busy, [&text] {
    return std::expected<display::DisplayList, display::DisplayReadError>(
        std::unexpected(display::DisplayReadError::failure(text)));
  });
  const auto logged = capture.records("controller", "display-discovery");
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back().message, text);
  if (GetParam().posts_failure) {
    ASSERT_EQ(ui.posted.size(), 1u);
    EXPECT_EQ(ui.last_summary(),
              (Summary{"Display discovery failed", text, RunState::Stopped, false, false, false}));
  } else {
    EXPECT_TRUE(ui.posted.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Busy, FailedDisplayRefresh,
                         testing::Values(RefreshCase{"Idle", false, true},
                                         RefreshCase{"Busy", true, false}),
                         [](const auto& param_info) { return param_info.param.name; });

// A list that was read is posted even while busy, unlike a failure, because it does not touch the
// run's summary.
TEST(DisplayRefresh, PostsTheDisplaysRead) {
  RecordingControllerUi ui;
  display::Display row;
  row.id = "mon-a";
  refresh_display_discovery(ui, true, [&row] {
    return std::expected<display::DisplayList, display::DisplayReadError>(
        display::DisplayList{row});
  });
  ASSERT_EQ(ui.posted.size(), 1u);
  // std::get throws if another kind of status was posted, which fails the test.
  const auto& displays = std::get<ControllerStatus::Displays>(ui.posted[0].value).displays;
  EXPECT_EQ(displays, display::DisplayList{row});
}

// The line gives the group's own rotation as orientation, apart from topology_rotation, which
// stays at Deg0 here. The mode is printed as it stands, without turning it: 1080x1920. A
// stream-only group has no target, so that part is left out instead of being printed empty.
TEST(DescribeMirrorTarget, RotatedMirrorGroupAndStreamOnlyGroup) {
  config::MappingGroupRequest mirror = mapping::testing_support::group(3, "\\\\?\\DISPLAY#ABC");
  mirror.rotation = core::Rotation::Deg90;
  mirror.mode = {1080, 1920, 60000, 1001};
  EXPECT_EQ(describe_mirror_target(mirror),
            "group 3 route=mirror target=\\\\?\\DISPLAY#ABC native=1080x1920@60000/1001 "
            "orientation=Deg90 topology_rotation=Deg0");
  EXPECT_EQ(describe_mirror_target(mapping::testing_support::group(0, std::nullopt)),
            "group 0 route=stream_only native=1920x1080@60/1 orientation=Deg0 "
            "topology_rotation=Deg0");
}

}  // namespace
}  // namespace vorn::controller
