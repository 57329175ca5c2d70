#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace vorn::platform {

// Starts `program` with exactly `arguments`, without a console window and with standard input,
// output and error on the null device, and waits for it to end. Returns its exit code, or the
// failure to start it (os-error form).
std::expected<std::int32_t, SystemError> run_hidden_and_wait(
    const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace vorn::platform
