#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/named_mutex.h"
#include "platform/session_dir_posix.h"

// A named mutex is a lock file in the session's object folder. Every handle is its own open file
// description, so flock excludes threads of one process as well as other processes, and the
// kernel drops the lock of a process that dies holding it (the abandoned case).

namespace vorn::platform {

struct MutexHandle {
  int fd;
};

void MutexHandleCloser::operator()(MutexHandle* h) const noexcept {
  close(h->fd);
  delete h;
}

void release_mutex(MutexHandle& h) noexcept { flock(h.fd, LOCK_UN); }

std::expected<NamedMutex, SystemError> NamedMutex::create_or_open(std::string_view name) {
  auto dir = session_object_dir();
  if (!dir) return std::unexpected(dir.error());
  const std::string path = *dir + "/" + session_object_file_name(name) + ".mutex";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(SystemError::last_os());
  return NamedMutex(MutexHandlePtr(new MutexHandle{fd}));
}

std::expected<NamedMutexGuard, MutexWaitFailure> NamedMutex::acquire() && {
  int result;
  do {
    result = flock(handle_->fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const SystemError error = SystemError::last_os();
    handle_.reset();
    return std::unexpected(MutexWaitFailure{error});
  }
  return NamedMutexGuard(std::move(handle_));
}

}  // namespace vorn::platform
