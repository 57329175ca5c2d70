/*
 * Opens folders through xdg-open on POSIX, or, when VORN_SIM_ROOT is set, appends the request as a
 * tab-separated line to a log under that root and leaves the desktop alone. The simulation test
 * comes first when opening a folder, so a simulated run needs no display. Starting Explorer exists
 * only in simulation and fails with ENOTSUP otherwise, while an error box goes to stderr in both
 * cases.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/shell.h"

namespace vorn::platform {
namespace {

std::expected<void, SystemError> record_simulated_request(const std::string& root,
                                                          const std::string& line) {
  if (auto made = create_folders(root); !made) return made;
  auto log = File::open_append(std::filesystem::path(root) / "shell-requests.log");
  if (!log) return std::unexpected(log.error());
  return log->write_all(line + "\n");
}

// One request is one line: the fields' own separators are escaped.
std::string escape_field(std::string_view text) {
  // A tab between a and b comes out as the four characters a\tb.
  std::string out;
  for (const char c : text) {
    // The backslash is escaped as well, so a typed backslash followed by n stays distinct from a
    // real newline.
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// Starts xdg-open detached: the middle child exits at once, so nothing is left to reap.
std::expected<void, SystemError> start_xdg_open(const std::filesystem::path& folder) {
  const pid_t child = fork();
  if (child < 0) return std::unexpected(SystemError::last_os());
  if (child == 0) {
    if (fork() == 0) {
      // A session of its own detaches the file manager from this terminal's hangup and Ctrl-C
      // signals.
      setsid();
      const char* argv[] = {"/usr/bin/xdg-open", folder.c_str(), nullptr};
      execv(argv[0], const_cast<char* const*>(argv));
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent. The grandchild
    // also ends here if execv fails.
    _exit(0);
  }
  int status = 0;
  // A signal can interrupt the wait; without the retry the middle child could stay a zombie.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return {};
}

}  // namespace

std::expected<void, SystemError> open_folder_in_file_manager(const std::filesystem::path& folder) {
  if (auto root = env_var("VORN_SIM_ROOT"))
    return record_simulated_request(*root, "open-folder\t" + folder.native());
  if (!env_var("DISPLAY") && !env_var("WAYLAND_DISPLAY"))
    return std::unexpected(SystemError::os(ENOTSUP));
  // Checked before forking, because start_xdg_open has no way to report a failed execv.
  if (access("/usr/bin/xdg-open", X_OK) != 0) return std::unexpected(SystemError::last_os());
  return start_xdg_open(folder);
}

std::expected<void, SystemError> start_explorer(std::string_view argument) {
  auto root = env_var("VORN_SIM_ROOT");
  if (!root) return std::unexpected(SystemError::os(ENOTSUP));
  return record_simulated_request(*root, "explorer\t" + escape_field(argument));
}

void show_error_box(std::string_view caption, std::string_view text) {
  write_stderr(std::string(text) + "\n");
  if (auto root = env_var("VORN_SIM_ROOT"))
    (void)record_simulated_request(*root, "message-box\t" + escape_field(caption) + "\t" +
                                              escape_field(text) + "\tMB_ICONERROR");
}

}  // namespace vorn::platform
