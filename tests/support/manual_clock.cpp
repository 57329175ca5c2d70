#include "support/manual_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vorn::test {
namespace {

// How often a waiter looks again in real time, so that a wake-up that came just before it went
// to sleep costs a moment instead of the test. Looking again never moves time.
constexpr auto kRecheck = std::chrono::milliseconds(5);

}  // namespace

ManualClock::Participant::Participant(ManualClock& clock)
    : clock_(clock), thread_(std::this_thread::get_id()) {
  std::lock_guard guard(clock_.mutex_);
  ++clock_.participants_[thread_];
  clock_.changed_locked();
}

ManualClock::Participant::~Participant() {
  std::lock_guard guard(clock_.mutex_);
  if (--clock_.participants_[thread_] == 0) clock_.participants_.erase(thread_);
  // The thread may have changed what others wait for, and time may move without it.
  clock_.changed_locked();
}

void ManualClock::sleep_for(core::Duration d) { advance(d); }

void ManualClock::advance(core::Duration d) {
  std::lock_guard guard(mutex_);
  now_.store(now_.load() + d);
  changed_locked();
}

bool ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                             core::TimePoint deadline, const std::function<bool()>& done) {
  if (done()) return true;
  Waiter self{deadline, &cv, std::this_thread::get_id(), 0};
  {
    std::lock_guard guard(mutex_);
    if (now_.load() >= deadline) return false;
    waiters_.push_back(&self);
    // This thread ran until now: every waiter looks at its condition again.
    changed_locked();
  }
  bool met = false;
  for (;;) {
    bool jumped = false;
    {
      // `lock` is held and done() was just false, so this waiter's "unmet" stands.
      std::lock_guard guard(mutex_);
      if (now_.load() >= deadline) break;
      self.checked_round = round_;
      jumped = jump_if_idle_locked();
      if (now_.load() >= deadline) break;
      if (!jumped) fail_if_stalled_locked();
    }
    // After its own jump a waiter looks at once: its condition may depend on the time.
    if (!jumped) cv.wait_for(lock, kRecheck);
    if (done()) {
      met = true;
      break;
    }
  }
  {
    std::lock_guard guard(mutex_);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
  }
  return met || done();
}

void ManualClock::changed_locked() {
  ++round_;
  last_change_ = std::chrono::steady_clock::now();
  // Without the waiters' mutexes a wake-up can come just before a waiter sleeps; the waiter's
  // recheck covers that.
  for (const Waiter* waiter : waiters_) waiter->cv->notify_all();
}

bool ManualClock::jump_if_idle_locked() {
  if (waiters_.empty()) return false;
  for (const auto& entry : participants_) {
    const bool waiting = std::any_of(waiters_.begin(), waiters_.end(),
                                     [&](const Waiter* w) { return w->thread == entry.first; });
    if (!waiting) return false;
  }
  core::TimePoint earliest = core::TimePoint::max();
  for (const Waiter* waiter : waiters_) {
    if (waiter->checked_round != round_) return false;
    earliest = std::min(earliest, waiter->deadline);
  }
  if (earliest > now_.load()) now_.store(earliest);
  changed_locked();
  return true;
}

void ManualClock::fail_if_stalled_locked() const {
  if (std::chrono::steady_clock::now() - last_change_ < stall_bound_) return;
  std::size_t running = 0;
  for (const auto& entry : participants_)
    running += std::none_of(waiters_.begin(), waiters_.end(),
                            [&](const Waiter* w) { return w->thread == entry.first; });
  std::fprintf(stderr,
               "ManualClock: time stood still for %lld ms of real time; threads waiting on it: "
               "%zu, registered threads not waiting on it: %zu\n",
               static_cast<long long>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(stall_bound_).count()),
               waiters_.size(), running);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vorn::test
