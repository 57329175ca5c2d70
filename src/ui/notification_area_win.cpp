/*
 * Starts the tray host on the system shell, with a sink made from the context for its actions.
 * Qt's dispatcher already runs the thread's window messages, so no pump comes first.
 */
#include "ui/notification_area.h"
#include "ui/tray_actions.h"
#include "win32_taskbar_meter/taskbar_meter.h"

namespace vorn::ui {

std::expected<std::optional<tray_host::TrayHostHandle>, std::string> start_notification_area(
    const UiContext& context) {
  auto started = tray_host::start_tray(tray_host::system_tray_shell(), tray_action_sink(context),
                                       win32_taskbar_meter::start_taskbar_meter);
  if (!started) return std::unexpected(std::move(started.error()));
  // Success here carries a handle; a failed start has already returned its error.
  return std::optional<tray_host::TrayHostHandle>(std::move(*started));
}

}  // namespace vorn::ui
