#pragma once

// What the notification-area icon's actions do in the UI: tray_actions.cpp.

#include <thread>

#include "tray_host/tray_icon.h"
#include "ui/window_handle.h"

namespace vorn::ui {

// The tray host's action sink: each action is posted to the UI event loop with a weak handle of
// the window and the UI thread's identity (the caller's).
tray_host::TrayActionSink tray_action_sink(WindowHandle window);

// Posts handle_tray_action; logs "action-dispatch" when no loop takes it.
void post_tray_action(const WindowHandle& window, std::thread::id ui_thread,
                      tray_host::TrayAction action);

// Runs on the UI event loop: nothing off the UI thread. Quit ends the loop in every build;
// Toggle and Open act on the window, if it still exists.
void handle_tray_action(const WindowHandle& window, std::thread::id ui_thread,
                        tray_host::TrayAction action);

}  // namespace vorn::ui
