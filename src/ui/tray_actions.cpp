/*
 * Carries tray actions over to the UI thread and acts on them there: the sink posts, and
 * handle_tray_action does the work when the loop runs it.
 */
#include "ui/tray_actions.h"

#include <thread>

#include "diagnostics/logger.h"
#include "tray_host/ui_event_loop.h"
#include "ui/flyout.h"
#include "ui/host_window.h"

namespace vorn::ui {

tray_host::TrayActionSink tray_action_sink(UiContext context) {
  return [context = std::move(context)](tray_host::TrayAction action) {
    post_tray_action(context, action);
  };
}

void post_tray_action(const UiContext& context, tray_host::TrayAction action) {
  if (!tray_host::try_post_to_ui([context, action] { handle_tray_action(context, action); }))
    diagnostics::log_event(diagnostics::Level::Warn, "tray", "action-dispatch", std::nullopt,
                           "the UI event loop is not running");
}

void handle_tray_action(const UiContext& context, tray_host::TrayAction action) {
  // The window may be touched on this thread only.
  if (std::this_thread::get_id() != context.ui_thread) return;
  // Handled before the window test, so quitting works without a window.
  if (action == tray_host::TrayAction::Quit) {
    diagnostics::log_event(diagnostics::Level::Info, "tray", "action", std::nullopt, "quit");
    tray_host::post_quit_to_ui();
    return;
  }
  if (context.window.upgrade() == nullptr) return;
  // Open never reaches the hide call. Hiding returns before the intro flag is consumed, so the
  // intro stays pending.
  if (action == tray_host::TrayAction::Toggle && hide_shown_window(context.window)) return;
  show_flyout(context, context.shared.launch_intro_pending->exchange(false));
}

}  // namespace vorn::ui
