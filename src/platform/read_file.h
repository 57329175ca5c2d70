#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/system_error.h"

namespace vorn::platform {

// The whole content of a file, as bytes. Unlike File::open_read, a missing file is an error
// like any other, with the system's own code ("... (os error 2)" or "... (os error 3)").
std::expected<std::string, SystemError> read_file_text(const std::filesystem::path& path);

}  // namespace vorn::platform
