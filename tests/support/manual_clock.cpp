#include "support/manual_clock.h"

namespace vorn::test {

void ManualClock::sleep_for(core::Duration d) { advance(d); }

void ManualClock::advance(core::Duration d) {
  auto t = now_.load();
  while (!now_.compare_exchange_weak(t, t + d)) {
  }
}

bool ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                             core::TimePoint deadline, const std::function<bool()>& done) {
  // Give other threads a brief real chance to satisfy the condition before time jumps.
  constexpr auto kGrace = std::chrono::milliseconds(20);
  if (cv.wait_for(lock, kGrace, done)) return true;
  auto t = now_.load();
  while (t < deadline && !now_.compare_exchange_weak(t, deadline)) {
  }
  return done();
}

}  // namespace vorn::test
