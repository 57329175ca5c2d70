#pragma once

// A file descriptor owned by one object, closed when it goes (a close failure is ignored), and
// a pipe of two of them.

#include <fcntl.h>
#include <unistd.h>

#include <expected>

#include "platform/scoped_resource.h"
#include "platform/system_error.h"

namespace vorn::platform {

struct FdTraits {
  using Value = int;
  static int empty() noexcept { return -1; }
  static bool holds(int fd) noexcept { return fd >= 0; }
  static void close(int fd) noexcept { (void)::close(fd); }
};

using UniqueFd = ScopedResource<FdTraits>;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Close-on-exec, so a child started meanwhile by another thread does not keep an end open
// (a write end kept would hold back the end of the stream).
inline std::expected<Pipe, SystemError> open_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(SystemError::last_os());
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace vorn::platform
