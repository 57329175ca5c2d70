#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/read_file.h"

namespace vorn::platform {
namespace {

std::expected<std::string, SystemError> read_open_file(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::unexpected(SystemError::last_os());
  if (S_ISDIR(info.st_mode)) return std::unexpected(SystemError::os(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file());
  if (static_cast<std::uint64_t>(info.st_size) > kMaxWholeFileBytes)
    return std::unexpected(file_too_large());
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError::last_os());
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxWholeFileBytes) return std::unexpected(file_too_large());  // grew
  }
}

}  // namespace

std::expected<std::string, SystemError> read_file_text(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO returns at once, and the check below refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(SystemError::last_os());
  auto text = read_open_file(fd);
  close(fd);
  return text;
}

}  // namespace vorn::platform
