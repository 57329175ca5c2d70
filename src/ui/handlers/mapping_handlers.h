#pragma once

// The handlers through which the user drives the controller from the mapping page, and the hide
// control. None waits for the controller; a request the closed channel refuses is dropped.

#include "ui/controller_link.h"
#include "ui/ui_context.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// hide_window, start_mapping, stop_mapping and restart_mapping. Stop and restart hold no window
// and always send.
void install_mapping_callbacks(quick_access::QuickAccessWindow& window, const UiContext& context,
                               const ControllerLink& controller);

}  // namespace vorn::ui
