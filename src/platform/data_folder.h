#pragma once

#include <filesystem>
#include <optional>

namespace vorn::platform {

// The per-user data folder %LOCALAPPDATA%\VORN that holds every file the system keeps (the
// profile store, display overrides, the "logs" folder). Empty when there is no local
// application-data folder; callers word that failure themselves. Creates nothing.
std::optional<std::filesystem::path> data_folder();

// Backend: the counterpart of the local application-data folder where LOCALAPPDATA is unset.
// POSIX: the XDG data home ($XDG_DATA_HOME when absolute, else $HOME/.local/share when HOME is
// absolute). Windows: none, so the build keeps its warning for an unset LOCALAPPDATA.
std::optional<std::filesystem::path> user_data_home();

}  // namespace vorn::platform
