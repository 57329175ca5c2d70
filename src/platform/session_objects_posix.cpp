/*
 * Settles where named objects live as files and lets one holder at a time work on them.
 * session_objects_dir makes or checks the folder, session_object_file gives a name within it, and
 * SessionObjectsLock puts an flock on the folder itself. The folder must be made first, because
 * acquire opens it without creating it.
 */
#include "platform/session_objects_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.h"

namespace vorn::platform {
namespace {

// Creates `path` with mode 0700 unless it exists, then checks that it is a real folder of ours
// that nobody else can enter.
std::expected<void, SystemError> ensure_private_dir(const std::string& path) {
  // EEXIST also comes back for a plain file or a link, which the lstat below does not follow and
  // the next test refuses.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(SystemError::last_os());
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::unexpected(SystemError::last_os());
  // The mode counts for a folder that was there already: 0750 & 077 leaves 050, so it is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
    return std::unexpected(SystemError::os(EACCES));
  return {};
}

}  // namespace

std::expected<std::string, SystemError> session_objects_dir() {
  std::string root;
  if (auto sim_root = env_var("VORN_SIM_ROOT")) {
    root = *sim_root;
    // mkdir makes one level only, so the parent of the root has to exist.
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(SystemError::last_os());
  } else {
    root = env_var("XDG_RUNTIME_DIR").value_or("/tmp") + "/vorn-sim-" + std::to_string(geteuid());
    // The default root may sit in a folder every user can write: it must be ours alone.
    if (auto checked = ensure_private_dir(root); !checked) return std::unexpected(checked.error());
  }
  const std::string dir = root + "/objects";
  if (auto checked = ensure_private_dir(dir); !checked) return std::unexpected(checked.error());
  return dir;
}

std::string session_object_file(std::string_view kind, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file(kind);
  file += '.';
  for (const char c : name) {
    // As a signed char, a byte above 0x7F would be negative and the shift below would index
    // outside kHex.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
        u == '_' || u == '-') {
      file += c;
    } else {
      // "%" is itself escaped, as %25, so two different names of one kind never give the same file
      // name.
      file += '%';
      file += kHex[u >> 4];
      file += kHex[u & 15];
    }
  }
  return file;
}

std::expected<SessionObjectsLock, SystemError> SessionObjectsLock::acquire(const std::string& dir) {
  // An flock lives as long as its open file does, so close-on-exec keeps a started program from
  // holding on to the lock.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(SystemError::last_os());
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Saved before close, which may change errno.
    const auto error = SystemError::last_os();
    ::close(fd);
    return std::unexpected(error);
  }
  return SessionObjectsLock(fd);
}

SessionObjectsLock::~SessionObjectsLock() {
  // Closing gives up the lock too; a moved-from object holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vorn::platform
