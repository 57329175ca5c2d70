#include "ui/event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tray_host/ui_event_loop.h"

namespace vorn::ui {
namespace {

using namespace std::chrono_literals;

// A loop that cannot hang the test: after ten seconds it fails the test and quits.
std::unique_ptr<EventLoop> make_loop() {
  auto loop = EventLoop::create();
  EXPECT_TRUE(loop.has_value()) << loop.error();
  if (!loop) return nullptr;
  (*loop)->timers().start_single_shot(10s, [] {
    ADD_FAILURE() << "the loop still ran after ten seconds";
    tray_host::post_quit_to_ui();
  });
  return std::move(*loop);
}

// The controller answers the first display refresh before the loop runs: nothing posted once the
// loop is set up may be lost.
TEST(EventLoopTest, PostsMadeBeforeTheLoopRunsRunInOrderOnceItRuns) {
  auto loop = make_loop();
  ASSERT_NE(loop, nullptr);
  std::vector<int> ran;
  const auto ui_thread = std::this_thread::get_id();
  std::thread other([&] { EXPECT_TRUE(tray_host::try_post_to_ui([&] { ran.push_back(1); })); });
  other.join();
  EXPECT_TRUE(tray_host::try_post_to_ui([&] {
    EXPECT_EQ(std::this_thread::get_id(), ui_thread);
    ran.push_back(2);
    tray_host::post_quit_to_ui();
  }));
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(loop->run().has_value());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(EventLoopTest, PostsAfterTheLoopEndedAreRefused) {
  auto loop = make_loop();
  ASSERT_NE(loop, nullptr);
  tray_host::post_quit_to_ui();
  ASSERT_TRUE(loop->run().has_value());
  bool ran = false;
  EXPECT_FALSE(tray_host::try_post_to_ui([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(EventLoopTest, AQuitFromAnotherThreadBeforeTheLoopRunsEndsItAtOnce) {
  auto loop = make_loop();
  ASSERT_NE(loop, nullptr);
  std::thread([] { tray_host::post_quit_to_ui(); }).join();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(loop->run().has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

// The signal came before the loop existed; set-up reports it and the loop quits as it starts.
TEST(EventLoopTest, AShutdownSignalBeforeTheLoopIsSetUpEndsItAtOnce) {
  tray_host::post_quit_to_ui();
  auto loop = make_loop();
  ASSERT_NE(loop, nullptr);
  ASSERT_TRUE(loop->run().has_value());
}

TEST(EventLoopTest, TimersRunOnTheUiThreadInDeadlineOrder) {
  auto loop = make_loop();
  ASSERT_NE(loop, nullptr);
  std::vector<int> ran;
  loop->timers().start_single_shot(60ms, [&] {
    ran.push_back(2);
    tray_host::post_quit_to_ui();
  });
  loop->timers().start_single_shot(20ms, [&] { ran.push_back(1); });
  ASSERT_TRUE(loop->run().has_value());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vorn::ui
