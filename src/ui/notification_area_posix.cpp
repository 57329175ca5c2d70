/*
 * Starts no host and reports success with an empty optional.
 */
#include "ui/notification_area.h"

namespace vorn::ui {

std::expected<std::optional<tray_host::TrayHostHandle>, std::string> start_notification_area(
    const WindowHandle&) {
  return std::nullopt;
}

}  // namespace vorn::ui
