#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/named_mutex.h"
#include "platform/session_dir_posix.h"
#include "platform/unique_fd_posix.h"

// A named mutex is a process-shared, robust pthread mutex in a file of the session's object
// folder, mapped shared by every handle: taking and giving it back without contention is an
// atomic operation on that memory, no system call. It is owned by a thread, so threads of one
// process exclude each other as processes do, and the kernel marks the mutex of a thread or
// process that ends holding it, which the next taker repairs (the abandoned case). The file is
// filled in under a temporary name and linked into place, so whoever finds it by its name finds
// an initialised mutex. Every handle also holds a shared lock on a sibling ".open" file for its
// whole life: the mutex exists while someone holds that lock.

namespace vorn::platform {
namespace {

// Tells a file of this layout from anything else that could carry the name.
constexpr std::uint64_t kLayout = 0x564f524e'4d545831;  // "VORNMTX1"

struct SharedMutex {
  std::uint64_t layout;
  pthread_mutex_t mutex;
};

}  // namespace

struct MutexHandle {
  SharedMutex* shared;
  UniqueFd presence_fd;
  ~MutexHandle() { munmap(shared, sizeof(SharedMutex)); }
};

void MutexHandleCloser::operator()(MutexHandle* h) const noexcept { delete h; }

void release_mutex(MutexHandle& h) noexcept { pthread_mutex_unlock(&h.shared->mutex); }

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

std::expected<SharedMutex*, SystemError> map_shared(int fd) {
  void* data = mmap(nullptr, sizeof(SharedMutex), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return std::unexpected(SystemError::last_os());
  return static_cast<SharedMutex*>(data);
}

// Error-checking, so a thread that takes the mutex again through a second handle is told so
// instead of waiting for itself.
int initialise(pthread_mutex_t& mutex) {
  pthread_mutexattr_t attributes;
  if (const int made = pthread_mutexattr_init(&attributes); made != 0) return made;
  int result = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  if (result == 0) result = pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  if (result == 0) result = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
  if (result == 0) result = pthread_mutex_init(&mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return result;
}

// Puts an initialised mutex file at `path` unless one is there already (another creator may
// win the race; its file is as good).
std::expected<void, SystemError> create_file(const std::string& path) {
  std::string temporary = path + ".XXXXXX";
  UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return std::unexpected(SystemError::last_os());
  const auto fill_and_link = [&]() -> std::expected<void, SystemError> {
    if (ftruncate(fd.get(), sizeof(SharedMutex)) != 0)
      return std::unexpected(SystemError::last_os());
    auto shared = map_shared(fd.get());
    if (!shared) return std::unexpected(shared.error());
    (*shared)->layout = kLayout;
    const int made = initialise((*shared)->mutex);
    munmap(*shared, sizeof(SharedMutex));
    if (made != 0) return std::unexpected(SystemError::os(static_cast<std::uint32_t>(made)));
    if (link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)
      return std::unexpected(SystemError::last_os());
    return {};
  };
  auto placed = fill_and_link();
  unlink(temporary.c_str());
  return placed;
}

// The mutex file, made when missing, mapped; anything but a file of ours of this layout is
// refused (EPERM) rather than used as a lock.
std::expected<SharedMutex*, SystemError> open_shared(const std::string& path) {
  UniqueFd fd(open(path.c_str(), kOpenFlags));
  if (!fd && errno == ENOENT) {
    if (auto created = create_file(path); !created) return std::unexpected(created.error());
    fd = UniqueFd(open(path.c_str(), kOpenFlags));
  }
  if (!fd) return std::unexpected(SystemError::last_os());
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return std::unexpected(SystemError::last_os());
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      info.st_size != static_cast<off_t>(sizeof(SharedMutex)))
    return std::unexpected(SystemError::os(EPERM));
  auto shared = map_shared(fd.get());
  if (!shared) return std::unexpected(shared.error());
  if ((*shared)->layout != kLayout) {
    munmap(*shared, sizeof(SharedMutex));
    return std::unexpected(SystemError::os(EPERM));
  }
  return shared;
}

// 0 once the calling thread owns the mutex, an abandoned one repaired; else the error.
int take(pthread_mutex_t& mutex, bool wait) {
  const int taken = wait ? pthread_mutex_lock(&mutex) : pthread_mutex_trylock(&mutex);
  if (taken != EOWNERDEAD) return taken;
  return pthread_mutex_consistent(&mutex);
}

// Opens the mutex; when `take_if_free`, also takes it without waiting, and a mutex that someone
// (this thread included) owns gives nullopt. The handle marks the mutex as existing.
std::expected<std::optional<MutexHandlePtr>, SystemError> open_handle(std::string_view name,
                                                                      bool take_if_free) {
  auto path = mutex_path(name);
  if (!path) return std::unexpected(path.error());
  UniqueFd presence(open((*path + ".open").c_str(), kOpenFlags | O_CREAT, 0600));
  if (!presence || flock_retrying(presence.get(), LOCK_SH) != 0)
    return std::unexpected(SystemError::last_os());
  auto shared = open_shared(*path + ".shared");
  if (!shared) return std::unexpected(shared.error());
  MutexHandlePtr handle(new MutexHandle{*shared, std::move(presence)});
  if (take_if_free) {
    const int taken = take(handle->shared->mutex, false);
    if (taken == EBUSY || taken == EDEADLK) return std::nullopt;
    if (taken != 0) return std::unexpected(SystemError::os(static_cast<std::uint32_t>(taken)));
  }
  return handle;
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
  if (const int taken = take(h.shared->mutex, true); taken != 0)
    return std::unexpected(MutexWaitFailure{SystemError::os(static_cast<std::uint32_t>(taken))});
  return {};
}

}  // namespace vorn::platform
