#pragma once

// The toolkit's window as the flyout's system calls see it: its native handle, its size and its
// position in physical pixels. flyout_window_win.cpp: Qt's Win32 window itself;
// flyout_window_sim.cpp: a window of the simulated window system that follows the Qt window.

#include <optional>

#include "win32_flyout/flyout.h"

class QQuickWindow;

namespace vorn::ui {

// The native handle, made on first use on the simulated machine; 0 when there is none.
tray_host::NativeHandle flyout_native_handle(QQuickWindow& window);
std::optional<win32_flyout::WindowSize> flyout_physical_size(QQuickWindow& window);
void move_flyout_window(QQuickWindow& window, win32_flyout::ScreenPoint position);

}  // namespace vorn::ui
