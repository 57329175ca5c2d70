#pragma once

// The start's installation of every handler of the window's callbacks, on the UI thread after
// the controller thread started. Implemented by window_callbacks_qt.cpp; the windowless build
// (host_window_none.cpp) has no callbacks to install.

#include "ui/controller_link.h"
#include "ui/ui_context.h"

namespace vorn::ui {

// The installers in their order; nothing when the window is gone.
void install_window_callbacks(const UiContext& context, const ControllerLink& controller);

}  // namespace vorn::ui
