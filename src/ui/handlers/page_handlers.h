#pragma once

// The handlers of the window's pages other than the mapping editor: the settings switch, the
// displays page, the diagnostics page, the profile dialog, the launch intro's two choices and
// the shell openers. Each installer is called once on the UI thread, before the event loop
// runs. A handler holds the window's weak handle and only the shared cells it uses; it does
// nothing off the UI thread or once the window is gone, except where its installer says so.

#include <filesystem>
#include <functional>

#include "ui/controller_link.h"
#include "ui/ui_context.h"

namespace vorn::quick_access {
class QuickAccessWindow;
}

namespace vorn::ui {

// `set_map_on_login`: stores the preference; the switch's property follows only a stored one.
void install_map_on_login_callback(quick_access::QuickAccessWindow& window,
                                   const UiContext& context);

// `open_displays`, `close_displays`, the three row edits, `reread_displays` and
// `save_display_settings`, which writes the overrides to `overrides_path`.
void install_displays_callbacks(quick_access::QuickAccessWindow& window, const UiContext& context,
                                const ControllerLink& controller,
                                const std::filesystem::path& overrides_path);

// `open_diagnostics`, `close_diagnostics` and `open_log_folder`.
void install_diagnostics_callbacks(quick_access::QuickAccessWindow& window,
                                   const UiContext& context);

// The profile dialog's four callbacks, each handing over to spawn_profile_operation.
void install_profile_callbacks(quick_access::QuickAccessWindow& window, const UiContext& context,
                               const ControllerLink& controller);

// `disable_launch_intro`: stops the intro for this run even after the window is gone.
void install_disable_launch_intro_callback(quick_access::QuickAccessWindow& window,
                                           const UiContext& context);

// `open_project_home` and `open_profile_directory`: they open even after the window is gone.
void install_project_home_callback(quick_access::QuickAccessWindow& window,
                                   const UiContext& context);
void install_profile_directory_callback(quick_access::QuickAccessWindow& window,
                                        const UiContext& context);

// The mapping page's two openers, for its own installer; their messages are timed notices.
std::function<void()> open_display_settings_handler(const UiContext& context);
std::function<void()> open_sunshine_panel_handler(const UiContext& context);

// The handler the pages' back controls share: back to the mapping page.
std::function<void()> close_page_handler(const UiContext& context);

}  // namespace vorn::ui
