// The streaming-host worker against the stand-in PowerShell and script.
#include "streaming_host/sunshine_worker.h"

#include <gtest/gtest.h>

#include <map>

#include "stand_in_scripts.h"
#include "sunshine_worker_support.h"
#include "support/manual_clock.h"

namespace vorn::streaming_host {
namespace {

using diagnostics::Level;
using testing::reports;
using testing::SunshineLog;

constexpr std::string_view kDisplay = "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}";

// The display id is the same for each command. The default request number serves tests that do not
// check it.
SunshineCommand start(std::uint32_t group, std::uint16_t port, mapping::SunshineCapture capture,
                      std::uint64_t request = 5) {
  return {SunshineCommand::Start{std::string(kDisplay), request, group, port, capture}};
}

// Commands already queued at shutdown are not dropped: they run in the order sent, and the final
// stop-all comes last, so it also covers the instances they started.
TEST(SunshineWorker, ShutdownRunsTheQueuedStartsThenTheFinalStopAll) {
  SunshineLog logged;
  testing::StandInScripts stand_in;
  // One fixed answer serves both starts, so the second, which asks for port 54375, is told 54348
  // as well.
  stand_in.answer("Start", R"({"ok":true,"port":54348,"pid":4242})");
  auto [controller, inbox] = core::make_channel<mapping::ControllerMessage>();
  auto worker = SunshineWorker::spawn(controller, core::steady_clock(), stand_in.locations());
  ASSERT_TRUE(worker.has_value()) << worker.error();
  ASSERT_TRUE(worker->send(start(3, 54348, mapping::SunshineCapture::Wgc, 11)).has_value());
  ASSERT_TRUE(worker->send(start(4, 54375, mapping::SunshineCapture::Auto, 12)).has_value());
  worker->shutdown();

  EXPECT_EQ(stand_in.recorded("calls"), "-Action Start -GroupId 3 -DisplayId " +
                                            std::string(kDisplay) +
                                            " -Port 54348 -Capture wgc\n"
                                            "-Action Start -GroupId 4 -DisplayId " +
                                            std::string(kDisplay) +
                                            " -Port 54375 -Capture auto\n"
                                            "-Action StopAll\n");
  const auto sent = reports(inbox);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].display_id, kDisplay);
  EXPECT_EQ(sent[0].request, 11u);
  EXPECT_EQ(sent[0].group_id, 3u);
  EXPECT_EQ(sent[0].requested_port, 54348);
  EXPECT_EQ(sent[0].started, 54348);
  EXPECT_EQ(sent[1].request, 12u);
  EXPECT_EQ(sent[1].group_id, 4u);
  // The requested port is reported beside the port that was obtained. Here they differ, 54375
  // against 54348, and the log line for group 4 names the obtained one.
  EXPECT_EQ(sent[1].requested_port, 54375);
  const std::vector<std::pair<Level, std::string>> expected{
      {Level::Info, "started group 3 on port 54348 (pid 4242, capture=wgc)"},
      {Level::Info, "started group 4 on port 54348 (pid 4242, capture=auto)"}};
  EXPECT_EQ(logged("instance"), expected);
  // A final stop-all that succeeds leaves no record.
  EXPECT_TRUE(logged("shutdown").empty());
}

// The script's own message has to reach both the controller's report and the log, although the run
// also exits with status 1.
TEST(SunshineWorker, FailedStartIsReportedAndLoggedAsAnError) {
  SunshineLog logged;
  testing::StandInScripts stand_in;
  stand_in.answer("Start", R"({"ok":false,"message":"display gone"})", "", 1);
  auto [controller, inbox] = core::make_channel<mapping::ControllerMessage>();
  auto worker = SunshineWorker::spawn(controller, core::steady_clock(), stand_in.locations());
  ASSERT_TRUE(worker.has_value());
  ASSERT_TRUE(worker->send(start(9, 54321, mapping::SunshineCapture::Wgc)).has_value());
  worker->shutdown();
  const auto sent = reports(inbox);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].started, std::unexpected(std::string("display gone")));
  const std::vector<std::pair<Level, std::string>> expected{
      {Level::Error, "starting group 9 with capture=wgc failed: display gone"}};
  EXPECT_EQ(logged("instance"), expected);
}

// No controller request waits for a stop-all, so its failure sends no report and is logged at a
// lower level than a failed start.
TEST(SunshineWorker, StopAllFailuresAreOnlyLoggedAsWarnings) {
  SunshineLog logged;
  testing::StandInScripts stand_in;
  // The script prints nothing and exits with 5. The missing result decides the message, and the
  // status does not appear in it.
  stand_in.answer("StopAll", "", "", 5);
  auto [controller, inbox] = core::make_channel<mapping::ControllerMessage>();
  auto worker = SunshineWorker::spawn(controller, core::steady_clock(), stand_in.locations());
  ASSERT_TRUE(worker.has_value());
  ASSERT_TRUE(worker->send({SunshineCommand::StopAll{}}).has_value());
  worker->shutdown();
  // The first run is the queued command and the second is the one made by shutdown. Both fail, yet
  // the first failure does not prevent the second attempt.
  EXPECT_EQ(stand_in.recorded("calls"), "-Action StopAll\n-Action StopAll\n");
  EXPECT_TRUE(reports(inbox).empty());
  const std::vector<std::pair<Level, std::string>> expected{
      {Level::Warn, "Sunshine manager returned no result"}};
  EXPECT_EQ(logged("stop-all"), expected);
  EXPECT_EQ(logged("shutdown"), expected);
}

// Shutdown must not block forever on a script that never returns: after 60 seconds it gives up,
// logs an error and leaves the worker running.
TEST(SunshineWorker, HungFinalStopAllIsLeftBehindAfterTheBound) {
  SunshineLog logged;
  testing::StandInScripts stand_in;
  stand_in.hang("StopAll");
  // The time limit is measured on this clock, so the test does not spend a real minute waiting.
  test::ManualClock clock;
  auto [controller, inbox] = core::make_channel<mapping::ControllerMessage>();
  auto worker = SunshineWorker::spawn(controller, clock, stand_in.locations());
  ASSERT_TRUE(worker.has_value());
  const core::TimePoint before = clock.now();
  worker->shutdown();
  // Nothing in the test moves the clock, so the wait inside shutdown must have advanced it by the
  // full limit.
  EXPECT_GE(clock.elapsed_since(before), std::chrono::seconds(60));
  const std::vector<std::pair<Level, std::string>> expected{
      {Level::Error,
       "the Sunshine worker did not end within 60 seconds of shutdown; it is left behind"}};
  EXPECT_EQ(logged("shutdown"), expected);
  // Released, the left-behind worker still finishes its stop-all.
  stand_in.release();
  EXPECT_TRUE(stand_in.wait_finished(1));
}

// Dropping the handle is a second way to end the worker. Queued commands still run, but unlike
// shutdown it adds no stop-all.
TEST(SunshineWorker, EndsWhenEverySenderIsGoneWithoutAFinalStopAll) {
  testing::StandInScripts stand_in;
  auto [controller, inbox] = core::make_channel<mapping::ControllerMessage>();
  {
    // The controller sender is moved in, not copied. A copy left in the test would keep the
    // channel connected, and the receive below would run into its time limit.
    auto worker =
        SunshineWorker::spawn(std::move(controller), core::steady_clock(), stand_in.locations());
    ASSERT_TRUE(worker.has_value());
    ASSERT_TRUE(worker->send({SunshineCommand::StopAll{}}).has_value());
  }
  // The ended worker releases its controller sender, the last one.
  const auto end = inbox.receive_until(core::steady_clock(),
                                       core::steady_clock().now() + std::chrono::seconds(10));
  // Disconnected, and not a timeout or a message, shows that the worker has ended and that its
  // stop-all sent no report.
  EXPECT_EQ(end, std::unexpected(core::ReceiveError::Disconnected));
  EXPECT_EQ(stand_in.recorded("calls"), "-Action StopAll\n");
}

}  // namespace
}  // namespace vorn::streaming_host
