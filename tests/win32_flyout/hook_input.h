#pragma once

// What the hook tests share: the presses the hook thread saw, and mouse input raised as SendInput
// raises it on this build's window system (hook_input_sim.cpp: the simulated machine of a
// fresh root; hook_input_win.cpp: Wine's desktop).

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "win32_flyout/flyout.h"

namespace vorn::win32_flyout::test {

// The points the hook thread saw, in order; waited for with a bound.
class Presses {
 public:
  PressCallback callback() {
    return [this](ScreenPoint point) {
      const std::lock_guard lock(mutex_);
      points_.push_back(point);
      seen_.notify_all();
    };
  }
  std::vector<ScreenPoint> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    seen_.wait_for(lock, std::chrono::seconds(5), [&] { return points_.size() >= count; });
    return points_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<ScreenPoint> points_;
};

// The window system a test runs on, for as long as it lives.
class InputMachine {
 public:
  InputMachine();
  ~InputMachine();
  InputMachine(const InputMachine&) = delete;
  InputMachine& operator=(const InputMachine&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

enum class Button { Left, Right };
void move_to(ScreenPoint at);
void button(Button which, bool down);

}  // namespace vorn::win32_flyout::test
