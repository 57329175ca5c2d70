#include "driver/portable_event.h"

namespace vorn::driver {

// Locks are taken event first, waiter second; a waiter never takes an event's lock while it
// holds its own, and leaves every event's list before it is destroyed.

void PortableEvent::set() {
  std::lock_guard lock(mutex_);
  signalled_ = true;
  for (Waiter* waiter : waiters_) {
    {
      std::lock_guard waiter_lock(waiter->mutex);
      waiter->signalled = true;
    }
    // Outside the waiter's lock, so the woken thread does not block on it at once; the event's
    // lock keeps the waiter alive.
    waiter->woken.notify_one();
  }
}

bool PortableEvent::is_signalled() {
  std::lock_guard lock(mutex_);
  return take();
}

bool PortableEvent::take() {
  if (!signalled_) return false;
  if (!manual_reset_) signalled_ = false;
  return true;
}

void PortableEvent::add(Waiter& waiter) {
  std::lock_guard lock(mutex_);
  waiters_.push_back(&waiter);
}

void PortableEvent::remove(Waiter& waiter) {
  std::lock_guard lock(mutex_);
  std::erase(waiters_, &waiter);
}

int PortableEvent::wait_for_either(PortableEvent& first, PortableEvent& second) {
  Waiter waiter;
  first.add(waiter);
  second.add(waiter);
  int which = -1;
  for (;;) {
    // Registered before looking, so a set between the look and the wait is not missed.
    if (first.is_signalled()) {
      which = 0;
      break;
    }
    if (second.is_signalled()) {
      which = 1;
      break;
    }
    std::unique_lock lock(waiter.mutex);
    waiter.woken.wait(lock, [&] { return waiter.signalled; });
    waiter.signalled = false;
  }
  first.remove(waiter);
  second.remove(waiter);
  return which;
}

}  // namespace vorn::driver
