#pragma once

// The handlers of the group editor on the mapping and settings pages and of the manual
// reference and streaming screen pages. Edits on the mapping and settings pages are saved at
// once; the two pages keep theirs until their own save, and closing them drops them.

#include "ui/ui_context.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// rendering_changed, select_target, reference_changed, sizing_changed, calculate_geometry,
// open_manual_reference, close_manual_reference, manual_preset_changed, save_manual_reference.
void install_editor_callbacks(quick_access::QuickAccessWindow& window, const UiContext& context);

// open_stream_screen, close_stream_screen, stream_screen_changed, save_stream_screen.
void install_stream_screen_callbacks(quick_access::QuickAccessWindow& window,
                                     const UiContext& context);

}  // namespace vorn::ui
