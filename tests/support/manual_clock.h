#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "core/clock.h"

namespace vorn::test {

// A clock for tests whose time moves only by rule, never because real time passed.
//
// - sleep_for() and advance() move time at once, so a 10-second deadline polled every 100 ms
//   finishes instantly.
// - wait_until() on an unmet condition follows the idle rule: time jumps to the earliest
//   deadline among the waiting threads once every participant waits on the clock and every
//   waiter has seen its condition unmet since the last participant ran. Then it wakes all
//   waiters, and those due return.
// - Participants are the threads registered with a Participant (or started by
//   start_participant), and any thread for as long as it waits in wait_until(). A registered
//   thread that runs keeps time still, so it can meet another thread's condition before that
//   thread's deadline.
// - A condition met by a thread that is not a participant (a pipe reader, a simulated system
//   thread, another process) is not waited for: the test registers a thread that stays
//   running until the event is seen, or waits for the event with a bounded real poll.
// - A registered thread that blocks on anything but this clock stops time for good. A waiter
//   that sees no change for the stall bound of real time ends the test program with a message
//   that says so, instead of hanging.
class ManualClock final : public core::Clock {
 public:
  static constexpr auto kStallBound = std::chrono::seconds(120);

  // Registers the calling thread as a participant until destroyed on that thread.
  class Participant {
   public:
    explicit Participant(ManualClock& clock);
    ~Participant();
    Participant(const Participant&) = delete;
    Participant& operator=(const Participant&) = delete;

   private:
    ManualClock& clock_;
    std::thread::id thread_;
  };

  explicit ManualClock(core::TimePoint start = core::TimePoint{} + std::chrono::hours(1),
                       core::Duration stall_bound = kStallBound)
      : now_(start), stall_bound_(stall_bound) {}

  core::TimePoint now() override { return now_.load(); }
  void sleep_for(core::Duration d) override;
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  core::TimePoint deadline, const std::function<bool()>& done) override;

  void advance(core::Duration d);
  core::Duration elapsed_since(core::TimePoint t) const { return now_.load() - t; }

 private:
  struct Waiter {
    core::TimePoint deadline;
    std::condition_variable* cv;
    std::thread::id thread;
    std::uint64_t checked_round;
  };

  void changed_locked();
  bool jump_if_idle_locked();
  void fail_if_stalled_locked() const;

  std::mutex mutex_;
  std::atomic<core::TimePoint> now_;
  const core::Duration stall_bound_;
  // Bumped whenever a participant may have changed what a waiter waits for, or time moved.
  std::uint64_t round_ = 0;
  std::chrono::steady_clock::time_point last_change_ = std::chrono::steady_clock::now();
  std::map<std::thread::id, int> participants_;
  std::vector<Waiter*> waiters_;
};

// Runs `body` on a new thread that is a participant for its whole run; returns once the thread
// counts, so time cannot move between the start and the thread's first step.
template <class F>
std::thread start_participant(ManualClock& clock, F body) {
  std::promise<void> registered;
  std::future<void> counted = registered.get_future();
  std::thread thread(
      [&clock, registered = std::move(registered), body = std::move(body)]() mutable {
        const ManualClock::Participant self(clock);
        registered.set_value();
        body();
      });
  counted.wait();
  return thread;
}

}  // namespace vorn::test
