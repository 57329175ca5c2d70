#pragma once

// Events for the hosts that are not the Windows framework (the simulated driver host and the
// tests): manual- or auto-reset, and a wait for either of two.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "driver/idd_host.h"

namespace vorn::driver {

class PortableEvent final : public IddEvent {
 public:
  explicit PortableEvent(bool manual_reset) : manual_reset_(manual_reset) {}
  void set() override;
  bool is_signalled() override;

  // 0 or 1: the event that was signalled (an auto-reset one is reset by the wait).
  static int wait_for_either(PortableEvent& first, PortableEvent& second);

 private:
  // One thread in wait_for_either: a set wakes only the waiters of its own event.
  struct Waiter {
    std::mutex mutex;
    std::condition_variable woken;
    bool signalled = false;
  };

  bool take();  // with mutex_ held
  void add(Waiter& waiter);
  void remove(Waiter& waiter);

  const bool manual_reset_;
  std::mutex mutex_;
  bool signalled_ = false;
  std::vector<Waiter*> waiters_;
};

}  // namespace vorn::driver
