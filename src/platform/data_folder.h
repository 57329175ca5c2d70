#pragma once

#include <filesystem>
#include <optional>

namespace vorn::platform {

// The per-user data folder %LOCALAPPDATA%\VORN that holds every file the system keeps (the
// profile store, display overrides, the "logs" folder). Empty when there is no local
// application-data folder; callers word that failure themselves. Creates nothing.
std::optional<std::filesystem::path> data_folder();

// Backend: the local application-data folder. Windows: LOCALAPPDATA, unset when unset or empty.
// POSIX: LOCALAPPDATA when set, else its platform counterpart, the XDG data home
// ($XDG_DATA_HOME when absolute, else $HOME/.local/share when HOME is absolute).
std::optional<std::filesystem::path> local_app_data();

}  // namespace vorn::platform
