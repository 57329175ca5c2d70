/*
 * Implements the Clock interface on the standard library's steady clock and shares one instance.
 */
#include "core/clock.h"

#include <thread>

namespace vorn::core {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(Duration d) override { std::this_thread::sleep_for(d); }
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                  TimePoint deadline, const std::function<bool()>& done) override {
    return cv.wait_until(lock, deadline, done);
  }
};

}  // namespace

Clock& steady_clock() {
  // Built on the first call; C++ guarantees a single construction even when several threads arrive
  // together.
  static SteadyClock clock;
  return clock;
}

}  // namespace vorn::core
