#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/named_mutex.h"
#include "platform/session_dir_posix.h"
#include "platform/unique_fd_posix.h"

// A named mutex is a lock file in the session's object folder. Every handle is its own open file
// description, so flock excludes threads of one process as well as other processes (threads that
// share one kept handle are kept apart by NamedMutex::lock), and the kernel drops the lock of a
// process that dies holding it (the abandoned case). Every handle
// also holds a shared lock on a sibling ".open" file for its whole life: the mutex exists while
// someone holds that lock.

namespace vorn::platform {

struct MutexHandle {
  UniqueFd fd;
  UniqueFd presence_fd;
};

void MutexHandleCloser::operator()(MutexHandle* h) const noexcept { delete h; }

void release_mutex(MutexHandle& h) noexcept { flock(h.fd.get(), LOCK_UN); }

namespace {

constexpr int kOpenFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;

std::expected<std::string, SystemError> mutex_path(std::string_view name) {
  auto dir = session_object_dir();
  if (!dir) return std::unexpected(dir.error());
  return *dir + "/" + session_object_file_name(name) + ".mutex";
}

int flock_retrying(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Opens the mutex file; when `take_if_free`, also takes it without waiting, and a mutex that
// someone owns gives nullopt. The handle then marks the mutex as existing.
std::expected<std::optional<MutexHandlePtr>, SystemError> open_handle(std::string_view name,
                                                                      bool take_if_free) {
  auto path = mutex_path(name);
  if (!path) return std::unexpected(path.error());
  UniqueFd fd(open(path->c_str(), kOpenFlags | O_CREAT, 0600));
  if (!fd) return std::unexpected(SystemError::last_os());
  if (take_if_free && flock_retrying(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    return std::unexpected(SystemError::last_os());
  }
  UniqueFd presence(open((*path + ".open").c_str(), kOpenFlags | O_CREAT, 0600));
  if (!presence || flock_retrying(presence.get(), LOCK_SH) != 0)
    return std::unexpected(SystemError::last_os());
  return MutexHandlePtr(new MutexHandle{std::move(fd), std::move(presence)});
}

}  // namespace

std::expected<NamedMutex, SystemError> NamedMutex::create_or_open(std::string_view name) {
  auto handle = open_handle(name, false);
  if (!handle) return std::unexpected(handle.error());
  return NamedMutex(std::move(**handle));
}

std::expected<std::optional<NamedMutexGuard>, SystemError> NamedMutex::create_owned(
    std::string_view name) {
  auto handle = open_handle(name, true);
  if (!handle) return std::unexpected(handle.error());
  if (!*handle) return std::nullopt;
  return NamedMutexGuard(std::move(**handle));
}

std::expected<bool, SystemError> NamedMutex::exists(std::string_view name) {
  auto path = mutex_path(name);
  if (!path) return std::unexpected(path.error());
  UniqueFd presence(open((*path + ".open").c_str(), kOpenFlags));
  if (!presence) {
    if (errno == ENOENT) return false;
    return std::unexpected(SystemError::last_os());
  }
  // Nobody holds the shared lock exactly when the exclusive one is free; closing drops it.
  const int locked = flock_retrying(presence.get(), LOCK_EX | LOCK_NB);
  const int error = errno;
  presence.reset();
  if (locked == 0) return false;
  if (error == EWOULDBLOCK) return true;
  return std::unexpected(SystemError::os(error));
}

std::expected<void, MutexWaitFailure> wait_for_mutex(MutexHandle& h) {
  if (flock_retrying(h.fd.get(), LOCK_EX) != 0)
    return std::unexpected(MutexWaitFailure{SystemError::last_os()});
  return {};
}

}  // namespace vorn::platform
