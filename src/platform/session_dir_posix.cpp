#include "platform/session_dir_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/environment.h"

namespace vorn::platform {
namespace {

// True when the folder is there and ours, false when it is missing. Another user's folder (or a
// link planted in a shared /tmp) could let them see or hold our locks; it is refused rather
// than worked through.
std::expected<bool, SystemError> private_dir_exists(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(SystemError::last_os());
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
    return std::unexpected(SystemError::os(EPERM));
  return true;
}

// Makes the folder (`parent` first, when set) unless it is there already, which takes one look.
std::expected<void, SystemError> have_private_dir(const std::string& path,
                                                  const std::string* parent) {
  auto exists = private_dir_exists(path);
  if (exists && !*exists) {
    if (parent && mkdir(parent->c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(SystemError::last_os());
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(SystemError::last_os());
    exists = private_dir_exists(path);
    if (exists && !*exists) return std::unexpected(SystemError::os(ENOENT));
  }
  if (!exists) return std::unexpected(exists.error());
  return {};
}

struct SessionFolder {
  std::string path;
  std::optional<std::string> parent;  // made first when set
};

SessionFolder session_folder() {
  if (auto root = env_var("VORN_SIM_ROOT")) return {*root + "/session-objects", *root};
  const std::string base = env_var("XDG_RUNTIME_DIR").value_or("/tmp");
  return {base + "/vorn-" + std::to_string(geteuid()), std::nullopt};
}

}  // namespace

std::expected<std::string, SystemError> session_object_dir() {
  SessionFolder where = session_folder();
  if (auto made = have_private_dir(where.path, where.parent ? &*where.parent : nullptr); !made)
    return std::unexpected(made.error());
  return std::move(where.path);
}

std::expected<OpenedSessionDir, SystemError> open_session_object_dir() {
  SessionFolder where = session_folder();
  const auto open_dir = [&] {
    return UniqueFd(::open(where.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  };
  // Opened first, since it nearly always exists; made (and checked) only when missing.
  UniqueFd fd = open_dir();
  if (!fd && errno == ENOENT) {
    if (auto made = have_private_dir(where.path, where.parent ? &*where.parent : nullptr); !made)
      return std::unexpected(made.error());
    fd = open_dir();
  }
  if (!fd) {
    if (errno == ELOOP || errno == ENOTDIR) return std::unexpected(SystemError::os(EPERM));
    return std::unexpected(SystemError::last_os());
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return std::unexpected(SystemError::last_os());
  if (info.st_uid != geteuid()) return std::unexpected(SystemError::os(EPERM));
  return OpenedSessionDir{std::move(where.path), std::move(fd)};
}

std::string session_object_file_name(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '.' ||
        c == '_' || c == '-') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    }
  }
  return out;
}

}  // namespace vorn::platform
