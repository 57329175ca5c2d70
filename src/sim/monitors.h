#pragma once

// Monitors as the window calls see them on the simulated machine: an HMONITOR for every active
// monitor (virtual ones included), read from the machine's topology at each call, with work
// areas that leave out the taskbars of the root's window table.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "sim/machine.h"
#include "sim/windows.h"

namespace vorn::sim {

using Hmonitor = std::uint64_t;  // 0: none

namespace win32 {
constexpr std::uint32_t kMonitorDefaultToNull = 0, kMonitorDefaultToPrimary = 1,
                        kMonitorDefaultToNearest = 2;
constexpr int kSmCxScreen = 0, kSmCyScreen = 1, kSmXVirtualScreen = 76, kSmYVirtualScreen = 77,
              kSmCxVirtualScreen = 78, kSmCyVirtualScreen = 79, kSmCMonitors = 80;
}  // namespace win32

struct MonitorInfo {
  Rect monitor;
  Rect work;
  bool primary = false;
  std::string device;  // "\\.\DISPLAYn"
};

// EnumDisplayMonitors over the whole desktop.
std::vector<Hmonitor> enum_display_monitors();
Hmonitor monitor_from_point(std::int32_t x, std::int32_t y, std::uint32_t flags);
Hmonitor monitor_from_rect(const Rect& rect, std::uint32_t flags);
Hmonitor monitor_from_window(Hwnd window, std::uint32_t flags);
// ERROR_INVALID_PARAMETER (Windows: the call fails) for a monitor that is gone.
std::expected<MonitorInfo, platform::SystemError> get_monitor_info(Hmonitor monitor);
// GetSystemMetrics: the screen, virtual-screen and monitor-count metrics; 0 for others.
int get_system_metrics(int index);

}  // namespace vorn::sim
