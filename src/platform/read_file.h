#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace vorn::platform {

// The whole content of the file at `path` (UTF-8), as bytes. A missing file is an error like
// any other, in the os-error form ("... (os error 2)").
std::expected<std::string, SystemError> read_file_text(std::string_view path);

}  // namespace vorn::platform
