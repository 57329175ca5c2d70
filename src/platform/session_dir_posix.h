#pragma once

// The folder that holds the files standing for named kernel objects of the logon session; for
// *_posix.cpp files only.

#include <expected>
#include <string>
#include <string_view>

#include "platform/system_error.h"
#include "platform/unique_fd_posix.h"

namespace vorn::platform {

// "$VORN_SIM_ROOT/session-objects" when the simulated machine's root is set (one root is one
// logon session), else "${XDG_RUNTIME_DIR:-/tmp}/vorn-<uid>". Created with mode 0700; a folder
// that is a symbolic link, not a folder, or owned by another user is refused (EPERM).
std::expected<std::string, SystemError> session_object_dir();

// The same folder, made and checked the same way, opened (O_DIRECTORY, close-on-exec): for
// the objects' files to be reached from it without looking the whole path up again.
struct OpenedSessionDir {
  std::string path;
  UniqueFd fd;
};
std::expected<OpenedSessionDir, SystemError> open_session_object_dir();

// The file name that stands for a named object: letters, digits, ".", "_" and "-" kept, every
// other byte as %XX ("Local\VORNTray-v1" gives "Local%5CVORNTray-v1").
std::string session_object_file_name(std::string_view name);

}  // namespace vorn::platform
