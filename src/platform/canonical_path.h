#pragma once

#include <expected>
#include <filesystem>

#include "platform/system_error.h"

namespace vorn::platform {

// The absolute form of an existing path with every link resolved (realpath on POSIX; the final
// path of an opened handle on Windows). A path that does not exist is an error (os-error form).
std::expected<std::filesystem::path, SystemError> canonical_path(const std::filesystem::path& path);

}  // namespace vorn::platform
