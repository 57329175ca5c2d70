#pragma once

// Where the named objects of one logon session live on POSIX; for *_posix.cpp files only.

#include <expected>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace vorn::platform {

// The per-user folder (mode 0700, owned by the effective user, not a symbolic link) that holds
// the named objects of this logon session: "objects" under VORN_SIM_ROOT when it is set (one
// root is one simulated logon session), else under ${XDG_RUNTIME_DIR:-/tmp}/vorn-sim-<uid>.
// Created on first use; a folder that fails the checks is refused with EACCES.
std::expected<std::string, SystemError> session_objects_dir();

// The file name of a named object: `kind` "." and the name, with every character outside
// [A-Za-z0-9._-] written as %XX, so that "Global\Name" cannot reach outside the folder.
std::string session_object_file(std::string_view kind, std::string_view name);

// Holds an exclusive flock on the objects folder while named objects are created, opened and
// closed, so that the liveness test of an object and what follows it are one step.
class SessionObjectsLock {
 public:
  static std::expected<SessionObjectsLock, SystemError> acquire(const std::string& dir);
  SessionObjectsLock(SessionObjectsLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SessionObjectsLock& operator=(SessionObjectsLock&&) = delete;
  ~SessionObjectsLock();

 private:
  explicit SessionObjectsLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace vorn::platform
