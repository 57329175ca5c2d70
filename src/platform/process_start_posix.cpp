/*
 * Runs a program to its end with posix_spawn: the file actions put /dev/null on the child's
 * descriptors 0 to 2, the arguments become a null-terminated pointer array, and waitpid gives the
 * status that is turned into one number.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process_start.h"

namespace vorn::platform {

std::expected<std::int32_t, SystemError> run_hidden_and_wait(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::vector<char*> argv;
  std::string program_text = program.native();
  argv.push_back(program_text.data());
  std::vector<std::string> copies(arguments);
  // The array wants char* without const, so it points into copies, which must stay unchanged until
  // the spawn.
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int started =
      posix_spawn(&child, program_text.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno.
  if (started != 0) return std::unexpected(SystemError::os(static_cast<std::uint32_t>(started)));
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(SystemError::last_os());
  }
  // A program ended by a signal has no exit code; report it the way a crash reads on Windows.
  if (!WIFEXITED(status)) return -1;
  // Only the low eight bits arrive: exit(259) reads as 3.
  return WEXITSTATUS(status);
}

}  // namespace vorn::platform
