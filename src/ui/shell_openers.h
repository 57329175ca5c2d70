#pragma once

// The four things the window hands to the shell. Each opener starts explorer.exe with one
// argument and returns at once, never waiting for it or checking what it did; a failure is the
// message to show, which begins with the opener's own words. In every build: the shell's part
// is platform::start_explorer.

#include <expected>
#include <optional>
#include <string>

namespace vorn::ui {

// explorer.exe's argument for each opener, as its command line writes it; a refusal is the
// message, and nothing is started.
std::string project_home_argument();
// Instance ports 1 to 65534: the panel listens on the next one.
std::expected<std::string, std::string> sunshine_panel_argument(int instance_port);
std::string display_settings_argument();
// The store file selected in its folder when it exists as a file, else the folder. A path with
// a double quote is refused: explorer.exe would split it.
std::expected<std::string, std::string> profile_folder_argument();

// Nothing when explorer.exe started; otherwise the message.
std::optional<std::string> open_project_home_page();
std::optional<std::string> open_sunshine_web_panel(int instance_port);
std::optional<std::string> open_windows_display_settings();
std::optional<std::string> open_profile_folder();

}  // namespace vorn::ui
