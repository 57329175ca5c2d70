#include "quick_access/quick_access_window.h"
#include "ui/handlers/editor_handlers.h"
#include "ui/handlers/group_list_handlers.h"
#include "ui/handlers/mapping_handlers.h"
#include "ui/handlers/window_callbacks.h"

namespace vorn::ui {

void install_window_callbacks(const UiContext& context, const ControllerLink& controller) {
  quick_access::QuickAccessWindow* window = context.window.upgrade();
  if (window == nullptr) return;
  install_mapping_callbacks(*window, context, controller);
  // set_map_on_login
  install_editor_callbacks(*window, context);
  install_stream_screen_callbacks(*window, context);
  // install_displays_callbacks
  install_group_list_callbacks(*window, context);
  // install_diagnostics_callbacks, install_profile_callbacks, disable_launch_intro,
  // open_project_home, open_profile_directory
}

}  // namespace vorn::ui
