#pragma once

// What the UI layer keeps beside the quick-access window: values the projection decides that the
// root has no property for. It lives as long as the window and belongs to the UI thread.

#include <string>
#include <vector>

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

struct WindowSide {
  // The ids of the reference choices in the rows' order; the manual entry has none.
  std::vector<std::string> reference_choice_ids;
  // A mode has been planned for the active group.
  bool geometry_planned = false;
  std::string stream_aspect_label;
};

// The window's side values, made on first use.
WindowSide& window_side(quick_access::QuickAccessWindow& window);

}  // namespace vorn::ui
