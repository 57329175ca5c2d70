/*
 * Runs a child program with posix_spawn, collects its output through two pipes, and lists this
 * process's own environment. run_captured prepares the descriptor actions, builds the argument and
 * environment arrays, spawns, closes its own write ends, drains both pipes and only then waits for
 * the exit status. That order matters: waiting first could block for ever on a child that is stuck
 * writing to a full pipe.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/process_run.h"
#include "platform/unique_fd_posix.h"

namespace vorn::platform {
namespace {

// Ties the spawn actions to a scope, so that every return from run_captured destroys them. Copying
// is disabled because two copies would destroy the same state.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Reads both streams until each has ended.
std::expected<void, SystemError> drain(UniqueFd& out, UniqueFd& err, ProcessOutput& output) {
  std::array<char, 65536> buffer;
  std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
  std::array<std::string*, 2> into{&output.standard_output, &output.standard_error};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SystemError::last_os());
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Any event leads to a read, not just POLLIN: a pipe whose writers are gone may report
      // POLLHUP alone, and it is the read returning 0 that marks the stream as ended.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
      // Nothing is lost by moving on: the data is still in the pipe, and the next poll reports it
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(SystemError::last_os());
      if (n == 0) {
        fds[i].fd = -1;  // ended; poll skips negative descriptors
        continue;
      }
      into[i]->append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  return {};
}

}  // namespace

std::expected<ProcessOutput, SystemError> run_captured(const ProcessRun& run) {
  auto out_pipe = open_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = open_pipe();
  if (!err_pipe) return std::unexpected(err_pipe.error());
  Pipe& out = *out_pipe;
  Pipe& err = *err_pipe;

  SpawnActions actions;
  // The child keeps only its three standard streams: any other descriptor this process holds
  // without close-on-exec (opened by a library, or by another thread) is closed in it.
  int prepared = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  // Actions run in the child in the order they are added, so the pipes must be copied to 1 and 2
  // before the step that closes everything from 3 up.
  if (prepared == 0) prepared = posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), 1);
  if (prepared == 0) prepared = posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), 2);
  if (prepared == 0) prepared = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (prepared == 0 && !run.working_directory.empty())
    prepared = posix_spawn_file_actions_addchdir_np(actions.get(), run.working_directory.c_str());
  if (prepared != 0) return std::unexpected(SystemError::os(static_cast<std::uint32_t>(prepared)));

  std::string program = run.program.native();
  std::vector<std::string> texts;
  texts.reserve(run.arguments.size() + 1 + run.environment.size());
  texts.push_back(program);
  texts.insert(texts.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once texts is complete, because adding a string could move the others.
  // The same holds for entries and envp below; both arrays must end in a null pointer.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  for (const EnvironmentVariable& variable : run.environment)
    entries.push_back(variable.name + "=" + variable.value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = 0;
  const int started =
      posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), envp.data());
  // The child has its own copies by now. If this process kept a write end open, drain would never
  // see the end of that stream.
  out.write.reset();
  err.write.reset();
  if (started != 0) return std::unexpected(SystemError::os(static_cast<std::uint32_t>(started)));

  ProcessOutput output;
  const auto drained = drain(out.read, err.read, output);
  // After a failed read the child may still be writing: without a reader it fails instead of
  // blocking, so the wait below ends.
  out.read.reset();
  err.read.reset();
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(SystemError::last_os());
  }
  // Reported only after waitpid, so that the child is reaped even when reading its output failed.
  if (!drained) return std::unexpected(drained.error());
  output.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

std::vector<EnvironmentVariable> current_environment() {
  std::vector<EnvironmentVariable> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The first '=' separates, so "A=b=c" gives the name "A" and the value "b=c"; an entry without
    // one is left out.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    out.push_back({std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))});
  }
  return out;
}

}  // namespace vorn::platform
