#pragma once

#include <atomic>

#include "core/clock.h"

namespace vorn::test {

// A clock for tests. Time moves only when someone sleeps on it or calls advance(); a sleep
// advances time at once, so a 10-second deadline polled every 100 ms finishes instantly.
// wait_until() on an unsatisfied condition jumps to the deadline unless another thread
// satisfies the condition first (it re-checks after a short real pause so cross-thread tests
// still meet).
class ManualClock final : public core::Clock {
 public:
  explicit ManualClock(core::TimePoint start = core::TimePoint{} + std::chrono::hours(1))
      : now_(start) {}

  core::TimePoint now() override { return now_.load(); }
  void sleep_for(core::Duration d) override;
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  core::TimePoint deadline, const std::function<bool()>& done) override;

  void advance(core::Duration d);
  core::Duration elapsed_since(core::TimePoint t) const { return now_.load() - t; }

 private:
  std::atomic<core::TimePoint> now_;
};

}  // namespace vorn::test
