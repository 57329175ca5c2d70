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

// The test's thread and another one, both participants; the other waits for `go` until five
// seconds in.
class TwoParticipants : public testing::Test {
 protected:
  TwoParticipants()
      : other_(test::start_participant(clock_,
                                       [this] { wait_for_go(clock_, meeting_, start_ + 5s); })) {}
  ~TwoParticipants() override {
    if (other_.joinable()) other_.join();
  }

  ManualClock clock_;
  ManualClock::Participant test_thread_{clock_};
  const TimePoint start_ = clock_.now();
  Meeting meeting_;
  std::thread other_;
};

TEST_F(TwoParticipants, ARunningParticipantKeepsTimeStillAndMeetsTheCondition) {
  {
    std::unique_lock lock(meeting_.m);
    ASSERT_TRUE(
        clock_.wait_until(lock, meeting_.cv, start_ + 1s, [&] { return meeting_.other_waiting; }));
    // Holding the lock, this thread knows the other one sleeps inside its wait.
    EXPECT_EQ(clock_.now(), start_);
    meeting_.go = true;
    meeting_.cv.notify_all();
  }
  other_.join();
  EXPECT_EQ(meeting_.other_met, true);
  EXPECT_EQ(meeting_.other_woke, start_);
}

TEST_F(TwoParticipants, TimeJumpsToTheEarliestDeadlineOnceEveryParticipantWaits) {
  std::unique_lock lock(meeting_.m);
  EXPECT_FALSE(clock_.wait_until(lock, meeting_.cv, start_ + 2s, [] { return false; }));
  EXPECT_EQ(clock_.now(), start_ + 2s);
  EXPECT_FALSE(meeting_.other_met.has_value());
  EXPECT_TRUE(clock_.wait_until(lock, meeting_.cv, start_ + 10s,
                                [&] { return meeting_.other_met.has_value(); }));
  EXPECT_EQ(clock_.now(), start_ + 5s);
  EXPECT_EQ(meeting_.other_met, false);
  EXPECT_EQ(meeting_.other_woke, start_ + 5s);
}

TEST(ManualClock, AWaitThatCanNeverEndFailsLoudlyInsteadOfHanging) {
  // The dying child starts threads of its own, so it starts afresh rather than forked.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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
