#pragma once

// Implemented by the file generated from icon/tray_icon.svg (icon/embed_icon.py).

#include "tray_host/tray_shell.h"

namespace vorn::tray_host {

// The tray icon's picture, 32 x 32.
IconPixels tray_icon_pixels();

}  // namespace vorn::tray_host
