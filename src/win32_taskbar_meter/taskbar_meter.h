#pragma once

// The taskbar meter's thread and windows: the rules of meter_thread.cpp over the process's
// MeterShell (meter_shell_win.cpp on Windows, meter_shell_sim.cpp on Linux).

#include <expected>
#include <memory>
#include <string>

#include "tray_host/tray_icon.h"

namespace vorn::win32_taskbar_meter {

// Starts the thread "vorn-taskbar-meter" (not joined) that draws the link's word in the
// taskbar until the link is stopped. The error is the thread start's.
std::expected<void, std::string> start_taskbar_meter(std::shared_ptr<tray_host::MeterLink> link);

}  // namespace vorn::win32_taskbar_meter
