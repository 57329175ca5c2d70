/*
 * Reads a whole regular file: read_file_text opens it, and read_open_file checks the descriptor
 * and hands read_within_limit a lambda around read. Type and size come from fstat on the open
 * descriptor, so the file checked is the file read even if the path is replaced meanwhile.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/read_file.h"
#include "platform/unique_fd_posix.h"

namespace vorn::platform {
namespace {

std::expected<std::string, SystemError> read_open_file(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::unexpected(SystemError::last_os());
  // A folder can be opened with O_RDONLY, so it is caught here and keeps the system's own error.
  if (S_ISDIR(info.st_mode)) return std::unexpected(SystemError::os(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file());
  return read_within_limit(static_cast<std::uint64_t>(info.st_size),
                           [fd](std::span<char> buffer) -> std::expected<std::size_t, SystemError> {
                             for (;;) {
                               const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                               // 0 passes through as the end of the file; a read interrupted by a
                               // signal is repeated.
                               if (n >= 0) return static_cast<std::size_t>(n);
                               if (errno != EINTR) return std::unexpected(SystemError::last_os());
                             }
                           });
}

}  // namespace

std::expected<std::string, SystemError> read_file_text(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO returns at once, and the check below refuses it.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::unexpected(SystemError::last_os());
  return read_open_file(fd.get());
}

}  // namespace vorn::platform
