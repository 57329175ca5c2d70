#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/read_file.h"

namespace vorn::platform {

std::expected<std::string, SystemError> read_file_text(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(SystemError::last_os());
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const SystemError error = SystemError::last_os();
      close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace vorn::platform
