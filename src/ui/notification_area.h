#pragma once

// The notification-area host of the UI: notification_area_win.cpp starts it on Windows,
// notification_area_sim.cpp on the simulated shell, whose messages it runs in the Qt loop.

#include <expected>
#include <optional>
#include <string>

#include "tray_host/tray_icon.h"
#include "ui/ui_context.h"

namespace vorn::ui {

// Starts the host on the UI thread with its actions handled with `context`, and the taskbar
// meter. The error ends the UI start.
std::expected<std::optional<tray_host::TrayHostHandle>, std::string> start_notification_area(
    const UiContext& context);

}  // namespace vorn::ui
