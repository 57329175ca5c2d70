#pragma once

#include <functional>
#include <map>
#include <utility>

#include "core/manual_clock.h"
#include "ui/ui_timers.h"

namespace vorn::ui {

// UI timers on a manual clock: advance() moves the clock and runs the tasks that came due, in
// deadline order (start order for equal deadlines), on the calling thread, the test's UI thread.
class ManualUiTimers final : public UiTimers {
 public:
  explicit ManualUiTimers(core::ManualClock& clock) : clock_(clock) {}

  void start_single_shot(core::Duration delay, std::function<void()> task) override {
    due_.emplace(std::pair(clock_.now() + delay, next_++), std::move(task));
  }

  // Runs due tasks one by one, so a task that starts a timer already due runs in this advance.
  void advance(core::Duration by) {
    clock_.advance(by);
    while (!due_.empty() && due_.begin()->first.first <= clock_.now()) {
      auto task = std::move(due_.begin()->second);
      due_.erase(due_.begin());
      task();
    }
  }

  std::size_t pending() const { return due_.size(); }

 private:
  core::ManualClock& clock_;
  std::map<std::pair<core::TimePoint, unsigned>, std::function<void()>> due_;
  unsigned next_ = 0;
};

}  // namespace vorn::ui
