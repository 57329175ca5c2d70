#include "ui/tray_actions.h"

#include "diagnostics/logger.h"
#include "tray_host/ui_event_loop.h"
#include "ui/host_window.h"

namespace vorn::ui {

tray_host::TrayActionSink tray_action_sink(WindowHandle window) {
  return [window = std::move(window), ui_thread = std::this_thread::get_id()](
             tray_host::TrayAction action) { post_tray_action(window, ui_thread, action); };
}

void post_tray_action(const WindowHandle& window, std::thread::id ui_thread,
                      tray_host::TrayAction action) {
  if (!tray_host::try_post_to_ui(
          [window, ui_thread, action] { handle_tray_action(window, ui_thread, action); }))
    diagnostics::log_event(diagnostics::Level::Warn, "tray", "action-dispatch", std::nullopt,
                           "the UI event loop is not running");
}

void handle_tray_action(const WindowHandle& window, std::thread::id ui_thread,
                        tray_host::TrayAction action) {
  if (std::this_thread::get_id() != ui_thread) return;
  if (action == tray_host::TrayAction::Quit) {
    diagnostics::log_event(diagnostics::Level::Info, "tray", "action", std::nullopt, "quit");
    tray_host::post_quit_to_ui();
    return;
  }
  toggle_or_show_window(window, action == tray_host::TrayAction::Toggle);
}

}  // namespace vorn::ui
