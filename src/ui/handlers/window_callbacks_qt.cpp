/*
 * Connects the window's callbacks to their handlers by running the installers one after another.
 * The overload without a window looks it up through the context's handle and passes it on to the
 * other, which does the installing.
 */
#include "quick_access/quick_access_window.h"
#include "ui/handlers/editor_handlers.h"
#include "ui/handlers/group_list_handlers.h"
#include "ui/handlers/mapping_handlers.h"
#include "ui/handlers/page_handlers.h"
#include "ui/handlers/window_callbacks.h"

namespace vorn::ui {

void install_window_callbacks(const UiContext& context, const ControllerLink& controller,
                              const std::filesystem::path& overrides_path) {
  if (quick_access::QuickAccessWindow* window = context.window.upgrade())
    install_window_callbacks(*window, context, controller, overrides_path);
}

void install_window_callbacks(quick_access::QuickAccessWindow& window, const UiContext& context,
                              const ControllerLink& controller,
                              const std::filesystem::path& overrides_path) {
  // Only the mapping, displays and profile installers take the controller link as well; the
  // remaining handlers work from the context alone. The window is passed by reference, so it must
  // exist for the whole sequence.
  install_mapping_callbacks(window, context, controller);
  install_map_on_login_callback(window, context);
  install_editor_callbacks(window, context);
  install_stream_screen_callbacks(window, context);
  install_displays_callbacks(window, context, controller, overrides_path);
  install_group_list_callbacks(window, context);
  install_diagnostics_callbacks(window, context);
  install_profile_callbacks(window, context, controller);
  install_disable_launch_intro_callback(window, context);
  install_project_home_callback(window, context);
  install_profile_directory_callback(window, context);
}

}  // namespace vorn::ui
