#pragma once

// The start's installation of every handler of the window's callbacks, on the UI thread after
// the controller thread started. Implemented by window_callbacks_qt.cpp; the windowless build
// (host_window_none.cpp) has no callbacks to install.

#include <filesystem>

#include "ui/controller_link.h"
#include "ui/ui_context.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// The installers in their order onto the context's window; nothing when the window is gone. The
// displays page saves the overrides to `overrides_path`.
void install_window_callbacks(const UiContext& context, const ControllerLink& controller,
                              const std::filesystem::path& overrides_path);
// The same onto `window`, with handlers holding `context` (whose window they act on).
void install_window_callbacks(quick_access::QuickAccessWindow& window, const UiContext& context,
                              const ControllerLink& controller,
                              const std::filesystem::path& overrides_path);

}  // namespace vorn::ui
