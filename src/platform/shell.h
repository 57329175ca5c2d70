#pragma once

#include <expected>
#include <filesystem>

#include "platform/system_error.h"

namespace vorn::platform {

// Shows a folder in the file manager without waiting for it. Windows: explorer.exe from the
// Windows folder, by its full path, with the folder as its one argument. Linux: the simulated
// shell records the request in $VORN_SIM_ROOT/shell-requests.log; without a simulated machine,
// xdg-open runs where a desktop session exists.
std::expected<void, SystemError> open_folder_in_file_manager(const std::filesystem::path& folder);

}  // namespace vorn::platform
