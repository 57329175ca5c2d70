#pragma once

// The meter thread's rules over MeterShell (meter_thread.cpp): the loop, the layout every
// 500 ms, the redraw only when size or face changed, the move only when the rectangle did, the
// clicks and the stop protocol over MeterLink.

#include <memory>
#include <optional>

#include "tray_host/tray_icon.h"
#include "win32_taskbar_meter/meter_shell.h"

namespace vorn::win32_taskbar_meter {

inline constexpr std::uintptr_t kLayoutTimer = 1;
inline constexpr std::uint32_t kLayoutMs = 500;

struct MeterDrawing {
  int width = 0;
  int height = 0;
  MeterFace face;
  friend bool operator==(const MeterDrawing&, const MeterDrawing&) = default;
};

struct MeterState {
  std::shared_ptr<tray_host::MeterLink> link;
  NativeHandle control = 0;
  NativeHandle meter = 0;
  std::optional<MeterRect> placement;
  std::optional<MeterDrawing> drawing;
  bool light_theme = false;
};

// The thread's body: runs the control window's loop until the link stops, then tears down.
void taskbar_meter_thread(MeterShell& shell, std::shared_ptr<tray_host::MeterLink> link);

// The window procedures' rules for a window with `state` attached (null once detached): true
// when the message was handled, false for the default procedure.
bool control_message(MeterState* state, MeterShell& shell, std::uint32_t message,
                     std::uintptr_t wparam);
bool meter_message(MeterState* state, MeterShell& shell, std::uint32_t message);

}  // namespace vorn::win32_taskbar_meter
