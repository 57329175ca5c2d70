// The worker on both systems, with no management script anywhere.
#include <gtest/gtest.h>

#include "streaming_host/sunshine_worker.h"
#include "sunshine_worker_support.h"

namespace vorn::streaming_host {
namespace {

constexpr std::string_view kMissing =
    "The Sunshine instance manager is missing from this installation";

// A missing script does not stop the worker from starting or from taking commands. It fails each
// run separately, and the worker still ends in the normal way.
TEST(SunshineWorkerWithoutScript, ReportsEveryRunAndEndsAtShutdown) {
  testing::SunshineLog logged;
  auto [controller, inbox] = core::make_channel<mapping::ControllerMessage>();
  auto worker = SunshineWorker::spawn(controller, core::steady_clock(), ScriptLocations{});
  ASSERT_TRUE(worker.has_value()) << worker.error();
  ASSERT_TRUE(worker
                  ->send({SunshineCommand::Start{"{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}", 8, 2,
                                                 54348, mapping::SunshineCapture::Auto}})
                  .has_value());
  ASSERT_TRUE(worker->send({SunshineCommand::StopAll{}}).has_value());
  // Shutdown lets the queued start and stop-all run first and then makes a stop-all of its own, so
  // the reports and the log are complete once it returns.
  worker->shutdown();

  const auto sent = testing::reports(inbox);
  // Only the start is reported to the controller; the failed stop-all runs appear in the log
  // alone.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].started, std::unexpected(std::string(kMissing)));
  using testing::Level;
  EXPECT_EQ(
      logged("instance"),
      (std::vector<std::pair<Level, std::string>>{
          {Level::Error, "starting group 2 with capture=auto failed: " + std::string(kMissing)}}));
  // The queued stop-all and the one made by shutdown log the same warning under different stages.
  const std::vector<std::pair<Level, std::string>> warned{{Level::Warn, std::string(kMissing)}};
  EXPECT_EQ(logged("stop-all"), warned);
  EXPECT_EQ(logged("shutdown"), warned);
  // After shutdown the handle takes no more commands.
  EXPECT_FALSE(worker->send({SunshineCommand::StopAll{}}).has_value());
}

}  // namespace
}  // namespace vorn::streaming_host
