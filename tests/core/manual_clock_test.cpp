#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace vorn::core {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, SleepingMovesTimeAtOnce) {
  test::ManualClock clock;
  const TimePoint start = clock.now();
  for (int i = 0; i < 100; ++i) clock.sleep_for(100ms);
  EXPECT_EQ(clock.now() - start, 10s);
}

TEST(ManualClock, UnsatisfiedWaitEndsAtTheDeadline) {
  test::ManualClock clock;
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lock(m);
  const TimePoint deadline = clock.now() + 10s;
  EXPECT_FALSE(clock.wait_until(lock, cv, deadline, [] { return false; }));
  EXPECT_EQ(clock.now(), deadline);
}

TEST(ManualClock, WaitSeesAConditionMetByAnotherThread) {
  test::ManualClock clock;
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  std::thread other([&] {
    std::lock_guard g(m);
    ready = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  const TimePoint start = clock.now();
  bool met = false;
  for (int i = 0; i < 50 && !met; ++i)
    met = clock.wait_until(lock, cv, clock.now() + 1s, [&] { return ready; });
  lock.unlock();
  other.join();
  EXPECT_TRUE(met);
  EXPECT_LT(clock.now() - start, 50s);
}

}  // namespace
}  // namespace vorn::core
