#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace vorn::core {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;

TEST(ManualClock, SleepingMovesTimeAtOnce) {
  ManualClock clock;
  const TimePoint start = clock.now();
  for (int i = 0; i < 100; ++i) clock.sleep_for(100ms);
  EXPECT_EQ(clock.now() - start, 10s);
}

TEST(ManualClock, UnsatisfiedWaitEndsAtTheDeadline) {
  ManualClock clock;
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lock(m);
  const TimePoint deadline = clock.now() + 10s;
  EXPECT_FALSE(clock.wait_until(lock, cv, deadline, [] { return false; }));
  EXPECT_EQ(clock.now(), deadline);
}

// The other thread's state, shared with the test's thread under `m`.
struct Meeting {
  std::mutex m;
  std::condition_variable cv;
  bool other_waiting = false;
  bool go = false;
  std::optional<bool> other_met;
  TimePoint other_woke{};
};

void wait_for_go(ManualClock& clock, Meeting& meeting, TimePoint deadline) {
  std::unique_lock lock(meeting.m);
  meeting.other_waiting = true;
  meeting.cv.notify_all();
  meeting.other_met = clock.wait_until(lock, meeting.cv, deadline, [&] { return meeting.go; });
  meeting.other_woke = clock.now();
  meeting.cv.notify_all();
}

TEST(ManualClock, ARunningParticipantKeepsTimeStillAndMeetsTheCondition) {
  ManualClock clock;
  ManualClock::Participant test_thread(clock);
  const TimePoint start = clock.now();
  Meeting meeting;
  std::thread other =
      test::start_participant(clock, [&] { wait_for_go(clock, meeting, start + 5s); });
  {
    std::unique_lock lock(meeting.m);
    ASSERT_TRUE(
        clock.wait_until(lock, meeting.cv, start + 1s, [&] { return meeting.other_waiting; }));
    // Holding the lock, this thread knows the other one sleeps inside its wait.
    EXPECT_EQ(clock.now(), start);
    meeting.go = true;
    meeting.cv.notify_all();
  }
  other.join();
  EXPECT_EQ(meeting.other_met, true);
  EXPECT_EQ(meeting.other_woke, start);
}

TEST(ManualClock, TimeJumpsToTheEarliestDeadlineOnceEveryParticipantWaits) {
  ManualClock clock;
  ManualClock::Participant test_thread(clock);
  const TimePoint start = clock.now();
  Meeting meeting;
  std::thread other =
      test::start_participant(clock, [&] { wait_for_go(clock, meeting, start + 5s); });
  std::unique_lock lock(meeting.m);
  EXPECT_FALSE(clock.wait_until(lock, meeting.cv, start + 2s, [] { return false; }));
  EXPECT_EQ(clock.now(), start + 2s);
  EXPECT_FALSE(meeting.other_met.has_value());
  EXPECT_TRUE(clock.wait_until(lock, meeting.cv, start + 10s,
                               [&] { return meeting.other_met.has_value(); }));
  EXPECT_EQ(clock.now(), start + 5s);
  EXPECT_EQ(meeting.other_met, false);
  EXPECT_EQ(meeting.other_woke, start + 5s);
  lock.unlock();
  other.join();
}

TEST(ManualClock, AWaitThatCanNeverEndFailsLoudlyInsteadOfHanging) {
  EXPECT_DEATH(
      {
        ManualClock clock(TimePoint{}, 200ms);
        ManualClock::Participant test_thread(clock);
        Meeting meeting;
        std::thread other([&] { wait_for_go(clock, meeting, TimePoint{} + 1s); });
        // Joining is not waiting on the clock, so the other thread's deadline never comes.
        other.join();
      },
      "ManualClock: time stood still for 200 ms of real time; threads waiting on it: 1, "
      "registered threads not waiting on it: 1");
}

}  // namespace
}  // namespace vorn::core
