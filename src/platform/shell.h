#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/system_error.h"

namespace vorn::platform {

// Shows a folder in the file manager without waiting for it. Windows: explorer.exe from the
// Windows folder, by its full path, with the folder as its one argument. Linux: the simulated
// shell records the request in $VORN_SIM_ROOT/shell-requests.log; without a simulated machine,
// xdg-open runs where a desktop session exists.
std::expected<void, SystemError> open_folder_in_file_manager(const std::filesystem::path& folder);

// Shows a modal error box with an OK button and no owner window, and waits until it is closed.
// Windows: MessageBoxW with MB_ICONERROR. Linux: the simulated shell records the box as one line
// of $VORN_SIM_ROOT/shell-requests.log (caption, text with "\\", tabs and line feeds escaped,
// style), and the text goes to standard error.
void show_error_box(std::string_view caption, std::string_view text);

}  // namespace vorn::platform
