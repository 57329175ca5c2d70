#pragma once

// Events for the hosts that are not the Windows framework (the simulated driver host and the
// tests): manual- or auto-reset, and a wait for either of two.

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
  bool take();
  const bool manual_reset_;
  bool signalled_ = false;
};

}  // namespace vorn::driver
