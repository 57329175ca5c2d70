#pragma once

// The stand-in tray host's one window and the event loop it runs on: a hidden top-level Win32
// window on Windows, a simulated shell window on Linux.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vorn::tray_host::test_support {

// Tasks posted from other threads, run in order on the loop thread.
class TaskQueue {
 public:
  void push(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void run_all() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

class StandInWindow {
 public:
  static std::expected<std::unique_ptr<StandInWindow>, std::string> create(
      std::string_view class_name, std::uint32_t open_message);
  virtual ~StandInWindow() = default;

  // Runs the loop on this thread until quit(): on_open for each open message, posted tasks in
  // the order they came.
  virtual void run(const std::function<void()>& on_open) = 0;
  // Thread-safe; false when the task could not be posted.
  virtual bool post(std::function<void()> task) = 0;
  // On the loop thread.
  virtual void quit() = 0;
};

}  // namespace vorn::tray_host::test_support
