#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "platform/system_error.h"

namespace vorn::platform {

std::uint32_t current_process_id();

// The calling thread's system id (GetCurrentThreadId; the kernel thread id on POSIX).
std::uint32_t current_thread_id();

// The full path of the running executable, UTF-8.
std::expected<std::string, SystemError> executable_path();

}  // namespace vorn::platform
