#pragma once

// Where the flyout goes: a pure function of the anchor, the monitor and the window's size, all
// in physical screen pixels.

#include <cstdint>

#include "tray_host/tray_shell.h"

namespace vorn::win32_flyout {

using tray_host::ScreenPoint;
using tray_host::ScreenRect;

struct MonitorArea {
  ScreenRect monitor;
  ScreenRect work;
  friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

struct WindowSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The gap between the flyout and the edge it stands at, at every DPI.
inline constexpr std::int32_t kFlyoutMargin = 8;

// The rectangle's centre, halves truncated toward zero.
ScreenPoint anchor_point(const ScreenRect& anchor);

// The window's top-left corner: beside the taskbar's edge (the work area's edge that is not the
// monitor's), or beside the monitor edge nearest to the anchor when the work area is the whole
// monitor; then held inside the work area.
ScreenPoint flyout_position(ScreenPoint anchor, const MonitorArea& area, WindowSize size);

}  // namespace vorn::win32_flyout
