#pragma once

#include <functional>

#include "core/clock.h"

namespace vorn::ui {

// Single-shot timers of the UI thread: each task runs once on the UI thread after its delay.
// Every timer of the UI layer goes through this seam, so tests run them on a manual clock.
class UiTimers {
 public:
  virtual ~UiTimers() = default;
  virtual void start_single_shot(core::Duration delay, std::function<void()> task) = 0;
};

}  // namespace vorn::ui
