#include "platform/session_dir_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/environment.h"

namespace vorn::platform {
namespace {

std::expected<void, SystemError> make_private_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(SystemError::last_os());
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::unexpected(SystemError::last_os());
  // Another user's folder (or a link planted in a shared /tmp) could let them see or hold our
  // locks; refuse it rather than work through it.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
    return std::unexpected(SystemError::os(EPERM));
  return {};
}

}  // namespace

std::expected<std::string, SystemError> session_object_dir() {
  if (auto root = env_var("VORN_SIM_ROOT")) {
    if (mkdir(root->c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(SystemError::last_os());
    const std::string dir = *root + "/session-objects";
    if (auto made = make_private_dir(dir); !made) return std::unexpected(made.error());
    return dir;
  }
  const std::string base = env_var("XDG_RUNTIME_DIR").value_or("/tmp");
  const std::string dir = base + "/vorn-" + std::to_string(geteuid());
  if (auto made = make_private_dir(dir); !made) return std::unexpected(made.error());
  return dir;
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
