/*
 * Opens web pages, Windows settings and the profile folder by starting Explorer with a quoted
 * argument. Each open function pairs an argument builder with a failure text and hands both to
 * start_with. An empty result means Explorer was started; otherwise the text says why not.
 */
#include "ui/shell_openers.h"

#include <filesystem>
#include <system_error>

#include "config/config_paths.h"
#include "platform/command_line.h"
#include "platform/path_text.h"
#include "platform/shell.h"
#include "ui/ui_constants.h"

namespace vorn::ui {
namespace {

// One below 65535, the highest port number, because the panel's port is the instance port plus
// one.
constexpr int kLastInstancePort = 65534;

std::optional<std::string> start_with(const std::expected<std::string, std::string>& argument,
                                      std::string_view failure) {
  // A builder's error is already a full message, so it is returned without the failure prefix.
  if (!argument) return argument.error();
  if (auto started = platform::start_explorer(*argument); !started)
    return std::string(failure) + started.error().to_display();
  return std::nullopt;
}

}  // namespace

std::string project_home_argument() { return platform::quote_windows_argument(kProjectHomeUrl); }

std::expected<std::string, std::string> sunshine_panel_argument(int instance_port) {
  if (instance_port < 1 || instance_port > kLastInstancePort)
    return std::unexpected("The Sunshine Web port is outside the valid range");
  return platform::quote_windows_argument("https://localhost:" + std::to_string(instance_port + 1) +
                                          "/");
}

std::string display_settings_argument() {
  return platform::quote_windows_argument("ms-settings:display");
}

std::expected<std::string, std::string> profile_folder_argument() {
  auto file = config::data_path(config::kProfilesFileName);
  if (!file)
    return std::unexpected("Couldn\u2019t locate the profile folder: " + file.error().to_display());
  const std::filesystem::path folder = file->parent_path();
  if (folder.empty()) return std::unexpected("Couldn\u2019t locate the profile folder");
  const std::string file_text = platform::path_to_utf8(*file);
  // A double quote inside the path would end the quoted argument early.
  if (file_text.find('"') != std::string::npos)
    return std::unexpected(
        "Couldn\u2019t open the profile folder: the path contains a double quote");
  // Always quoted after the switch: explorer.exe splits its switches at commas.
  std::error_code error;
  // The overload with an error code does not throw; a check that fails counts as no file. An
  // existing file is selected in its folder, otherwise just the folder opens.
  if (std::filesystem::is_regular_file(*file, error))
    return "/select," + platform::quoted_windows_argument(file_text);
  return platform::quoted_windows_argument(platform::path_to_utf8(folder));
}

std::optional<std::string> open_project_home_page() {
  return start_with(project_home_argument(), "Couldn\u2019t open the VORN repository: ");
}

std::optional<std::string> open_sunshine_web_panel(int instance_port) {
  return start_with(sunshine_panel_argument(instance_port),
                    "Couldn\u2019t open the Sunshine Web panel: ");
}

std::optional<std::string> open_windows_display_settings() {
  return start_with(display_settings_argument(), "Couldn\u2019t open Windows display settings: ");
}

std::optional<std::string> open_profile_folder() {
  return start_with(profile_folder_argument(), "Couldn\u2019t open the profile folder: ");
}

}  // namespace vorn::ui
