#pragma once

#include <thread>

#include "ui/ui_shared.h"
#include "ui/ui_timers.h"
#include "ui/window_handle.h"

namespace vorn::ui {

// What the UI layer's posted closures and handlers carry: the shared cells, the window's weak
// handle, the UI thread and its timers. The timers are used only while the window exists; the
// loop that owns them is made before the window and ends after it.
struct UiContext {
  UiShared shared;
  WindowHandle window;
  std::thread::id ui_thread;
  UiTimers* timers = nullptr;
};

}  // namespace vorn::ui
