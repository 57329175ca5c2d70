#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace vorn::platform {
namespace {

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void write_stdout(std::string_view text) { write_all(STDOUT_FILENO, text); }
void write_stderr(std::string_view text) { write_all(STDERR_FILENO, text); }

std::expected<void, SystemError> read_stdin_line() {
  // One byte at a time, so nothing after the line is taken from whoever reads next.
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SystemError::last_os());
    if (n == 0 || c == '\n') return {};
  }
}

}  // namespace vorn::platform
