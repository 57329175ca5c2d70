/*
 * Drives the start and stop of one group's renderer against a launcher that follows a script of
 * steps, a manual clock and a replaceable topology read. The fixture's start() turns a budget into
 * a deadline on that clock and passes in the displays; a retryable failure leads to a topology
 * read and another launch, while other failures end the start. Tests judge the outcome by the
 * returned error, the group's state, the events that reached the sink and the captured log
 * records. Steps and topology have to be set before start() is called, since it runs the whole
 * sequence.
 */
#include "mapping/group_renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "renderer_host/fake_renderer_launcher.h"
#include "support/diagnostics_capture.h"
#include "support/manual_clock.h"

namespace vorn::mapping {
namespace {

using namespace std::chrono_literals;
using renderer_host::testing_support::FakeRendererLauncher;
using ::vorn::test::DiagnosticsCapture;
using Step = FakeRendererLauncher::Step;

constexpr std::uint32_t kGroup = 2;
constexpr std::string_view kTarget = "\\\\?\\DISPLAY#PHYS#1";

display::Display physical_target() {
  display::Display d;
  d.id = std::string(kTarget);
  d.device_name = "\\\\.\\DISPLAY1";
  d.rect = {0, 0, 2560, 1440};
  d.refresh_numerator = 60;
  d.refresh_denominator = 1;
  return d;
}

// The device name is a parameter because Windows may give a display another name when it comes
// back; the id stays the same, and so does the connector index.
display::Display virtual_source(std::string device = "\\\\.\\DISPLAY9") {
  display::Display d;
  d.id = "vorn:connector:2";
  d.connector_index = kGroup;
  d.virtual_display = true;
  d.device_name = std::move(device);
  d.sunshine_id = "{sun}";
  // The right edge is 2560 + 1920 = 4480, the number expected in the timeout log.
  d.rect = {2560, 0, 2560 + 1920, 1080};
  d.refresh_numerator = 60;
  d.refresh_denominator = 1;
  return d;
}

// One group, a manual clock, a scripted launcher and a scripted topology.
class GroupRendererStart : public testing::Test {
 protected:
  DiagnosticsCapture capture;
  test::ManualClock clock;
  std::atomic<bool> cancel{false};
  // Held by both the sink and seen(), so an event arriving on another thread cannot disturb a test
  // that is reading the list.
  std::mutex events_mutex;
  std::vector<MappingEvent> events;
  MappingEventSink sink{[this](MappingEvent e) {
    std::lock_guard lock(events_mutex);
    events.push_back(std::move(e));
  }};
  // Must stay below sink: members are initialized in the order of their declaration, and
  // make_group() copies the sink and takes the gate's notices from it.
  MappingGroupRuntime group = make_group();
  int reads = 0;
  std::vector<int> reads_before_launch;
  // What the topology re-check reads; by default the group's display is back with a new name.
  std::function<std::expected<display::DisplayList, display::DisplayReadError>()> topology = [] {
    return display::DisplayList{physical_target(), virtual_source("\\\\.\\DISPLAY10")};
  };

  // The gate starts out null and is created last, tied to the sink and to the group's id. No
  // renderer is present until a start succeeds.
  MappingGroupRuntime make_group() {
    MappingGroupRuntime g{.ready = {},
                          .target_id = std::string(kTarget),
                          .snapshot = window_migration::WindowMigration({}, 0, {}, {}),
                          .sink = sink,
                          .gate = nullptr,
                          .renderer = std::nullopt,
                          .rendering = {}};
    g.ready.group_id = kGroup;
    g.ready.mode = {1920, 1080, 60, 1};
    g.ready.mirror_target = std::string(kTarget);
    g.gate = std::make_shared<renderer_host::RendererEventGate>(sink.notices(), kGroup);
    return g;
  }

  // The budget becomes an absolute time on the manual clock, so it covers all attempts and the
  // waits between them together, not each attempt on its own.
  std::expected<void, MappingError> start(FakeRendererLauncher& launcher,
                                          core::Duration budget = 10s) {
    // The topology member is looked up at each read, so a test can replace it after the fixture is
    // built. The count lets tests tell how often the re-check ran.
    renderer_host::RendererStartEnvironment env{&clock, &launcher, [this] {
                                                  ++reads;
                                                  return topology();
                                                }};
    return start_group_renderer(group, physical_target(), virtual_source(), clock.now() + budget,
                                cancel, group.rendering, env);
  }

  // The blank in front makes the text match at the start of a word inside the message, after
  // whatever the record puts first.
  std::size_t lifecycle_count(std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& r : capture.records("renderer", "lifecycle"))
      if (r.message.find(std::string(" ") + std::string(prefix)) != std::string::npos) ++n;
    return n;
  }

  // Returns a copy, so the caller can inspect it without holding the lock.
  std::vector<MappingEvent> seen() {
    std::lock_guard lock(events_mutex);
    return events;
  }
};

TEST_F(GroupRendererStart, FirstFrameLeavesARunningRendererAndAnOpenGate) {
  // The launcher sends a frame rate notice along with the first frame, which gives the gate
  // something to hold back.
  FakeRendererLauncher launcher(
      {Step::present(renderer_host::RendererNotice{renderer_host::RendererNotice::FrameRate{59}})});
  ASSERT_TRUE(start(launcher).has_value());
  EXPECT_TRUE(group.renderer.has_value());
  EXPECT_EQ(group.ready.source, "vorn:connector:2");
  EXPECT_EQ(group.ready.device, "\\\\.\\DISPLAY9");
  EXPECT_EQ(group.ready.sunshine_id, "{sun}");
  // The notice buffered before the first frame reaches the session once the gate opens.
  const std::vector<MappingEvent> delivered = seen();
  ASSERT_EQ(delivered.size(), 1u);
  const auto& notice = std::get<MappingEvent::GroupNotice>(delivered[0].value);
  EXPECT_EQ(notice.group_id, kGroup);
  // The event carries the gate's own sequence number, which ties it to the attempt that is now
  // running.
  EXPECT_EQ(notice.sequence, group.gate->sequence());
  // The first attempt uses the displays it was given; the topology is read only before a retry.
  EXPECT_EQ(reads, 0);
  ASSERT_TRUE(stop_group_renderer(group).has_value());
  EXPECT_FALSE(group.renderer.has_value());
  // Stopping a group that has no renderer succeeds, so a caller may stop twice.
  EXPECT_TRUE(stop_group_renderer(group).has_value());
}

TEST_F(GroupRendererStart, ThreeRetryableFailuresThenSuccess) {
  // The counts are taken before the start and subtracted afterwards, so records that were already
  // captured do not matter.
  const std::size_t enters = lifecycle_count("first-frame wait enter");
  const std::size_t returns = lifecycle_count("first-frame wait return");
  const auto stale =
      renderer_host::RendererNotice{renderer_host::RendererNotice::Error{"stale attempt"}};
  // Each failed step brings a notice of its own. All three have to be dropped with their attempts,
  // and the last step sends none, so the sink must stay empty.
  FakeRendererLauncher launcher({Step::retryable("lost device", stale),
                                 Step::retryable("lost device", stale),
                                 Step::retryable("lost device", stale), Step::present()});
  ASSERT_TRUE(start(launcher).has_value());
  EXPECT_EQ(launcher.launches(), 4);
  EXPECT_EQ(lifecycle_count("first-frame wait enter") - enters, 4u);
  EXPECT_EQ(lifecycle_count("first-frame wait return") - returns, 4u);
  // The re-check ran before attempts two to four and handed them the display it found.
  EXPECT_EQ(reads, 3);
  const auto sources = launcher.sources();
  EXPECT_EQ(sources[0].device_name, "\\\\.\\DISPLAY9");
  EXPECT_EQ(sources[3].device_name, "\\\\.\\DISPLAY10");
  // The group reports the name used by the attempt that succeeded, not the DISPLAY9 it was started
  // with.
  EXPECT_EQ(group.ready.device, "\\\\.\\DISPLAY10");
  // Notices of the failed attempts never reach the session.
  EXPECT_TRUE(seen().empty());
  ASSERT_TRUE(stop_group_renderer(group).has_value());
}

struct FailureCase {
  // Also used as the gtest parameter name, so it may hold only letters and digits and must be
  // unique in the suite.
  std::string name;
  Step step;
  std::string message;  // the error's display text
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Takes the whole fixture from GroupRendererStart and adds the parameter, so these cases run
// through the same start() as the single tests.
class GroupRendererFailure : public GroupRendererStart,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(GroupRendererFailure, EndsTheStartWithoutRetrying) {
  // The second step would succeed, so a wrong retry shows up both as a started renderer and as a
  // second launch.
  FakeRendererLauncher launcher({GetParam().step, Step::present()});
  auto started = start(launcher);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().to_display(), GetParam().message);
  EXPECT_FALSE(started.error().retryable);
  // Holds for each case, including those whose message says that the renderer's own cleanup
  // failed.
  EXPECT_FALSE(started.error().cleanup_incomplete);
  EXPECT_EQ(launcher.launches(), 1);
  EXPECT_FALSE(group.renderer.has_value());
}

// A stop error with the same text as the start error is not repeated; a different one is appended
// after "renderer startup cleanup failed". The 10000 ms in the first case is the default budget of
// start(), with nothing spent before the only attempt.
INSTANTIATE_TEST_SUITE_P(
    Attempts, GroupRendererFailure,
    testing::Values(
        FailureCase{"TimedOut", Step::hang(),
                    "group 2 first-frame: renderer did not complete its first frame within the "
                    "remaining 10000 ms of its startup budget; see renderer/first-frame logs for "
                    "the last stage"},
        FailureCase{"FailedJoinSameText", Step::fail("swap chain failed", "swap chain failed"),
                    "group 2 first-frame: swap chain failed"},
        FailureCase{"FailedJoinOtherText", Step::fail("swap chain failed", "window gone"),
                    "group 2 first-frame: swap chain failed; renderer startup cleanup failed: "
                    "window gone"},
        FailureCase{"Panicked", Step::panic("swap chain failed"),
                    "group 2 first-frame: swap chain failed; renderer startup cleanup failed: "
                    "renderer thread panicked while stopping"},
        FailureCase{"Disconnected", Step::disconnect(),
                    "group 2 first-frame: renderer exited before drawing its first frame"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(GroupRendererStart, TimeOutIsLoggedWithBothRectangles) {
  FakeRendererLauncher launcher({Step::hang()});
  // A budget other than the default shows that the logged timeout comes from the budget: 1500ms
  // gives timeout_ms=1500.
  ASSERT_FALSE(start(launcher, 1500ms).has_value());
  const auto logged = capture.records("renderer", "first-frame-timeout");
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back().level, diagnostics::Level::Warn);
  EXPECT_EQ(logged.back().message,
            "pid=" + std::to_string(platform::current_process_id()) +
                " timeout_ms=1500 source=RECT { left: 2560, top: 0, right: 4480, bottom: 1080 } "
                "target=RECT { left: 0, top: 0, right: 2560, bottom: 1440 }; requesting stop");
}

TEST_F(GroupRendererStart, CancelBeforeStartLaunchesNothingAndKeepsTheGate) {
  cancel = true;
  // Keeps the pointer to compare afterwards, so swapping in a new gate would fail the test even if
  // it looked alike.
  const auto gate = group.gate;
  FakeRendererLauncher launcher({Step::present()});
  auto started = start(launcher);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().to_display(), "cancelled: mapping startup was cancelled");
  EXPECT_EQ(launcher.launches(), 0);
  EXPECT_EQ(group.gate, gate);
}

TEST_F(GroupRendererStart, BudgetEndingInTheRecheckNamesTheLastRecoverableError) {
  // The re-check keeps looking for the group's display until the budget ends, and the error then
  // quotes the failure that led to the re-check.
  topology = [] { return display::DisplayList{physical_target()}; };  // the virtual display is gone
  FakeRendererLauncher launcher({Step::retryable("access lost")});
  auto started = start(launcher);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().to_display(),
            "group 2 first-frame: renderer startup exhausted its 10 second total budget; last "
            "recoverable error: access lost");
  EXPECT_EQ(launcher.launches(), 1);
  EXPECT_GT(reads, 50);  // polled every 100 ms, not faster
  // One read at once and one every 100 ms over 10 seconds make 1 + 100 = 101 at most. The lower
  // bound of 50 catches a loop that gives up early or waits much longer between reads.
  EXPECT_LE(reads, 101);
}

TEST_F(GroupRendererStart, TransientReadInTheRecheckIsARecoveryError) {
  // Here the read itself fails, unlike a read that succeeds without finding the display. The
  // result carries the read's own message under the recovery stage, not "access lost" or the spent
  // budget. The full return type is spelled out because a bare unexpected value would not match
  // what the fixture's function returns.
  topology = [] {
    return std::expected<display::DisplayList, display::DisplayReadError>(
        std::unexpect,
        display::DisplayReadError::failure("QueryDisplayConfig failed with Win32 error 31"));
  };
  FakeRendererLauncher launcher({Step::retryable("access lost")});
  auto started = start(launcher);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().to_display(),
            "group 2 recovery: QueryDisplayConfig failed with Win32 error 31");
}

}  // namespace
}  // namespace vorn::mapping
