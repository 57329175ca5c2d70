#include <unistd.h>

#include <climits>

#include "platform/process_info.h"

namespace vorn::platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t current_thread_id() { return static_cast<std::uint32_t>(gettid()); }

std::expected<std::string, SystemError> executable_path() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n < 0) return std::unexpected(SystemError::last_os());
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace vorn::platform
