#pragma once

// Guards on threads of their own on the simulated machine, pumping a mirror window as the
// renderer's owner thread does, and what the tests around them wait with.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "input/input_guard.h"
#include "sim/live_state.h"
#include "sim/windows.h"

namespace vorn::input::testing_sim {

using namespace std::chrono_literals;

constexpr std::uint32_t kTask = 0x8000 + 40;  // a thread message carrying a test's task

// Waits for a condition another thread brings about; fails the test after a generous bound.
class Waiter {
 public:
  template <typename F>
  void change(F f) {
    {
      std::lock_guard lock(mutex_);
      f();
    }
    changed_.notify_all();
  }
  template <typename P>
  bool wait(P ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, ready);
  }
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

inline std::int64_t def_proc(sim::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                             std::int64_t lparam) {
  return sim::def_window_proc(window, message, wparam, lparam);
}

inline void ensure_class(const char* name, sim::WindowProc procedure) {
  (void)sim::register_class(name, procedure);  // once per process; a second call fails
}

// The owner thread of one mirror window: every message goes to the guard first, and each
// pump step (everything queued, then the wait) ends with one capture flush.
class GuardThread {
 public:
  GuardThread(Rect target, Rect source, GuardEnvironment environment = system_guard_environment()) {
    std::promise<void> started;
    thread_ = std::thread([&, target, source] {
      ensure_class("VORNMirrorTest", def_proc);
      auto window =
          sim::create_window({0, "VORNMirrorTest", "mirror", 0x90000000u, target.left, target.top,
                              target.right - target.left, target.bottom - target.top, 0});
      window_ = window.value_or(0);
      auto guard = InputGuard::start(window_, target, source, 0, std::move(environment));
      if (guard)
        guard_.emplace(std::move(*guard));
      else
        error_ = guard.error();
      started.set_value();
      pump();
      guard_.reset();
      (void)sim::destroy_window(window_);
    });
    started.get_future().wait();
  }
  ~GuardThread() { stop(); }

  void stop() {
    if (!thread_.joinable()) return;
    run([] { sim::post_quit_message(0); });
    thread_.join();
  }

  sim::Hwnd window() const { return window_; }
  const std::string& error() const { return error_; }
  bool started() const { return guard_.has_value(); }

  // Runs `f` on the guard's thread as one message of its pump, and waits for it.
  void run(std::function<void()> f) {
    std::promise<void> done;
    std::function<void()> task = [&] {
      f();
      done.set_value();
    };
    auto posted = sim::post_message(window_, kTask, 0, reinterpret_cast<std::int64_t>(&task));
    ASSERT_TRUE(posted.has_value());
    done.get_future().wait();
  }

 private:
  void handle(const sim::Msg& message) {
    if (message.message == kTask) {
      (*reinterpret_cast<std::function<void()>*>(message.lparam))();
      return;
    }
    if (handle_window_message(message.message, message.wparam, message.lparam)) return;
    (void)sim::dispatch_message(message);
  }

  void pump() {
    sim::Msg message;
    while (sim::get_message(message, 0, 0, 0)) {
      handle(message);
      bool quit = false;
      while (auto next = sim::peek_message(0, 0, 0, sim::win32::kPmRemove)) {
        if (next->message == sim::win32::kWmQuit) {
          quit = true;
          break;
        }
        handle(*next);
      }
      flush_captured_move();
      if (quit) break;
    }
  }

  std::thread thread_;
  sim::Hwnd window_ = 0;
  std::optional<InputGuard> guard_;
  std::string error_;
};

inline void set_knob(const char* name, std::int64_t value) {
  ASSERT_TRUE(sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
                m.knobs[name] = value;
                return {};
              }).has_value());
}

}  // namespace vorn::input::testing_sim
