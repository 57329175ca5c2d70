#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace vorn::platform {

// Shows a folder in the file manager without waiting for it. Windows: explorer.exe from the
// Windows folder, by its full path, with the folder as its one argument. Linux: the simulated
// shell records the request in $VORN_SIM_ROOT/shell-requests.log; without a simulated machine,
// xdg-open runs where a desktop session exists.
std::expected<void, SystemError> open_folder_in_file_manager(const std::filesystem::path& folder);

// Starts explorer.exe with `argument`, its command-line text after the program name as the
// caller quoted it, and never waits for it. Windows: by its full path in the Windows folder,
// inheriting no handles; both of its handles are closed at once. Linux: the simulated shell
// records "explorer", a tab and `argument` as a line of $VORN_SIM_ROOT/shell-requests.log and
// starts nothing; without a simulated machine there is no explorer.exe (ENOTSUP).
std::expected<void, SystemError> start_explorer(std::string_view argument);

// Shows a modal error box with an OK button and no owner window, and waits until it is closed.
// Windows: MessageBoxW with MB_ICONERROR. Linux: the simulated shell records the box as one line
// of $VORN_SIM_ROOT/shell-requests.log (caption, text with "\\", tabs and line feeds escaped,
// style), and the text goes to standard error.
void show_error_box(std::string_view caption, std::string_view text);

}  // namespace vorn::platform
