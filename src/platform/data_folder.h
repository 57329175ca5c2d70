#pragma once

#include <filesystem>
#include <optional>

namespace vorn::platform {

// The per-user data folder %LOCALAPPDATA%\VORN that holds every file the system keeps (the
// profile store, display overrides, the "logs" folder). Empty when LOCALAPPDATA is unset or
// empty; callers word that failure themselves. Creates nothing.
std::optional<std::filesystem::path> data_folder();

}  // namespace vorn::platform
