#include "tray_host/signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "fresh_session.h"
#include "platform/named_event.h"
#include "support/eventually.h"
#include "tray_host/ui_event_loop.h"

namespace vorn::tray_host {
namespace {

using namespace std::chrono_literals;

// A UI event loop that records what the listeners post; the test runs the tasks as the UI
// thread would. Every wait is bounded.
class RecordingLoop {
 public:
  ~RecordingLoop() { ui_event_loop_ended(); }

  // Returns what ui_event_loop_set_up returns: whether a shutdown came before.
  bool set_up() {
    return ui_event_loop_set_up({[this](std::function<void()> task) {
                                   std::lock_guard lock(mutex_);
                                   tasks_.push_back(std::move(task));
                                   changed_.notify_all();
                                   return true;
                                 },
                                 [this] { ++quits_; }});
  }

  // Runs posted tasks until `count` have run in all or `wait` has passed; returns the count run.
  int run_until(int count, std::chrono::milliseconds wait = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(mutex_);
    while (ran_ < count) {
      if (!changed_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) break;
      auto task = std::move(tasks_.front());
      tasks_.erase(tasks_.begin());
      lock.unlock();
      task();
      lock.lock();
      ++ran_;
    }
    return ran_;
  }

  int quits() const { return quits_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::function<void()>> tasks_;
  int ran_ = 0;
  std::atomic<int> quits_{0};
};

// Waits until no process holds the event (opening finds none), at most 10 s.
bool event_gone(std::string_view name) {
  return vorn::test::eventually([name] {
    auto open = platform::NamedEvent::open_for_signal(name);
    return open && !*open;
  });
}

class TrayInstanceMutex : public ::testing::Test {
  test_support::FreshSession session_;
};
class Signals : public TrayInstanceMutex {};
class ShutdownListener : public TrayInstanceMutex {};
class ConfigReloadListener : public TrayInstanceMutex {};

TEST_F(TrayInstanceMutex, OneHolderAtATimeAndFreeAgainWhenTheGuardGoes) {
  auto first = acquire_tray_instance_mutex();
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(first->has_value());
  auto second = acquire_tray_instance_mutex();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_FALSE(second->has_value());
  first->reset();
  auto third = acquire_tray_instance_mutex();
  ASSERT_TRUE(third.has_value()) << third.error();
  EXPECT_TRUE(third->has_value());
}

TEST_F(Signals, WithoutAUiHostNobodyIsSignalledAndNothingIsCreated) {
  auto shutdown = signal_shutdown();
  ASSERT_TRUE(shutdown.has_value()) << shutdown.error();
  EXPECT_FALSE(*shutdown);
  auto reload = signal_config_reload();
  ASSERT_TRUE(reload.has_value()) << reload.error();
  EXPECT_FALSE(*reload);
  auto again = signal_shutdown();
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE(*again);
}

TEST_F(ShutdownListener, ServesOneSignalByPostingTheQuitTaskThenClosesItsEvent) {
  RecordingLoop loop;
  ASSERT_FALSE(loop.set_up());
  ASSERT_TRUE(start_shutdown_listener().has_value());
  auto signaled = signal_shutdown();
  ASSERT_TRUE(signaled.has_value()) << signaled.error();
  EXPECT_TRUE(*signaled);
  EXPECT_EQ(loop.run_until(1), 1);
  EXPECT_EQ(loop.quits(), 1);
  ASSERT_TRUE(event_gone(kShutdownEventName));
  auto later = signal_shutdown();
  ASSERT_TRUE(later.has_value()) << later.error();
  EXPECT_FALSE(*later);
}

TEST_F(ShutdownListener, ASignalBeforeTheLoopIsSetUpIsNotLost) {
  ASSERT_TRUE(start_shutdown_listener().has_value());
  ASSERT_TRUE(signal_shutdown().value_or(false));
  ASSERT_TRUE(event_gone(kShutdownEventName));
  RecordingLoop loop;
  // The listener either recorded the signal before the loop existed, or posted to it after.
  const bool quit_at_set_up = loop.set_up();
  if (!quit_at_set_up) loop.run_until(1);
  EXPECT_EQ((quit_at_set_up ? 1 : 0) + loop.quits(), 1);
}

TEST_F(ConfigReloadListener, SignalsGivenWhileItIsBusyFoldIntoAtMostTwoReloads) {
  RecordingLoop loop;
  ASSERT_FALSE(loop.set_up());
  std::atomic<int> reloads{0};
  ASSERT_TRUE(start_config_reload_listener({[&] { ++reloads; }}).has_value());
  ASSERT_TRUE(signal_config_reload().value_or(false));
  ASSERT_TRUE(signal_config_reload().value_or(false));
  loop.run_until(2, 500ms);
  EXPECT_GE(reloads.load(), 1);
  EXPECT_LE(reloads.load(), 2);
  // And it keeps serving: one more signal, one more reload.
  const int before = reloads.load();
  ASSERT_TRUE(signal_config_reload().value_or(false));
  loop.run_until(before + 1);
  EXPECT_EQ(reloads.load(), before + 1);
}

}  // namespace
}  // namespace vorn::tray_host
