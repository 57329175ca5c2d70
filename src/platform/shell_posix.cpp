#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/shell.h"

namespace vorn::platform {
namespace {

std::expected<void, SystemError> record_simulated_request(const std::string& root,
                                                          const std::filesystem::path& folder) {
  if (auto made = create_folders(root); !made) return made;
  auto log = File::open_append(std::filesystem::path(root) / "shell-requests.log");
  if (!log) return std::unexpected(log.error());
  return log->write_all("open-folder\t" + folder.native() + "\n");
}

// Starts xdg-open detached: the middle child exits at once, so nothing is left to reap.
std::expected<void, SystemError> start_xdg_open(const std::filesystem::path& folder) {
  const pid_t child = fork();
  if (child < 0) return std::unexpected(SystemError::last_os());
  if (child == 0) {
    if (fork() == 0) {
      setsid();
      const char* argv[] = {"/usr/bin/xdg-open", folder.c_str(), nullptr};
      execv(argv[0], const_cast<char* const*>(argv));
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return {};
}

}  // namespace

std::expected<void, SystemError> open_folder_in_file_manager(const std::filesystem::path& folder) {
  if (auto root = env_var("VORN_SIM_ROOT")) return record_simulated_request(*root, folder);
  if (!env_var("DISPLAY") && !env_var("WAYLAND_DISPLAY"))
    return std::unexpected(SystemError::os(ENOTSUP));
  if (access("/usr/bin/xdg-open", X_OK) != 0) return std::unexpected(SystemError::last_os());
  return start_xdg_open(folder);
}

}  // namespace vorn::platform
