#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <utility>

#include "support/manual_clock.h"
#include "ui/ui_timers.h"

namespace vorn::ui {

// UI timers on a manual clock: advance() moves the clock and runs the tasks that come due, in
// deadline order (start order for equal deadlines), on the calling thread, the test's UI thread.
// Each task runs with the clock at its deadline, so a timer it starts counts from there.
class ManualUiTimers final : public UiTimers {
 public:
  explicit ManualUiTimers(vorn::test::ManualClock& clock) : clock_(clock) {}

  void start_single_shot(core::Duration delay, std::function<void()> task) override {
    due_.emplace(std::pair(clock_.now() + delay, next_++), std::move(task));
  }

  void advance(core::Duration by) {
    const core::TimePoint until = clock_.now() + by;
    while (!due_.empty() && due_.begin()->first.first <= until) {
      const core::TimePoint deadline = due_.begin()->first.first;
      if (deadline > clock_.now()) clock_.advance(deadline - clock_.now());
      auto task = std::move(due_.begin()->second);
      due_.erase(due_.begin());
      task();
    }
    if (until > clock_.now()) clock_.advance(until - clock_.now());
  }

  std::size_t pending() const { return due_.size(); }

 private:
  vorn::test::ManualClock& clock_;
  std::map<std::pair<core::TimePoint, unsigned>, std::function<void()>> due_;
  unsigned next_ = 0;
};

}  // namespace vorn::ui
