#pragma once

// The UI toolkit's event loop on the UI thread. Implemented by event_loop_qt.cpp in the builds
// with the window and by event_loop_win.cpp in the windowless Windows build.

#include <expected>
#include <memory>
#include <string>

#include "ui/ui_timers.h"

namespace vorn::ui {

class EventLoop {
 public:
  // Prepares the toolkit on the calling thread, which becomes the UI thread, and registers the
  // loop with the listeners (tray_host::ui_event_loop_set_up): posts made from then on run once
  // run() starts. A shutdown signal that came first makes run() return at once.
  static std::expected<std::unique_ptr<EventLoop>, std::string> create();

  virtual ~EventLoop() = default;

  // Runs until a quit is requested, then tells the listeners the loop has ended, so later posts
  // are refused. The error is the loop's own failure.
  virtual std::expected<void, std::string> run() = 0;

  virtual UiTimers& timers() = 0;
};

}  // namespace vorn::ui
