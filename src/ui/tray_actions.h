#pragma once

// What the notification-area icon's actions do in the UI: tray_actions.cpp.

#include "tray_host/tray_icon.h"
#include "ui/ui_context.h"

namespace vorn::ui {

// The tray host's action sink: each action is posted to the UI event loop with `context`, made
// on the UI thread. The host starts after the context's other cells, so it holds no tray
// status: the actions need none.
tray_host::TrayActionSink tray_action_sink(UiContext context);

// Posts handle_tray_action; logs "action-dispatch" when no loop takes it.
void post_tray_action(const UiContext& context, tray_host::TrayAction action);

// Runs on the UI event loop: nothing off the UI thread. Quit ends the loop in every build.
// While the window exists, Toggle hides a shown window, and otherwise Toggle and Open show it as
// the flyout, with the launch intro when it is still pending (the flag is consumed).
void handle_tray_action(const UiContext& context, tray_host::TrayAction action);

}  // namespace vorn::ui
