#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vorn::core {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

// Every wait, deadline and poll of the system goes through a Clock, so tests can run long
// deadlines instantly with a ManualClock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep_for(Duration d) = 0;
  // Waits on `cv` (with `lock` held) until `done()` holds or `deadline` passes; returns done().
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          TimePoint deadline, const std::function<bool()>& done) = 0;
};

// The production clock: std::chrono::steady_clock.
Clock& steady_clock();

}  // namespace vorn::core
