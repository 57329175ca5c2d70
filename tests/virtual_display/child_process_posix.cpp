#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "child_process.h"
#include "platform/process_info.h"

extern char** environ;

namespace vorn::testing_support {

struct ChildProcess::Data {
  pid_t pid = -1;
  int out = -1;
};

std::optional<ChildProcess> ChildProcess::start(const std::string& program,
                                                const std::vector<std::string>& args) {
  const auto self = platform::executable_path();
  if (!self) return std::nullopt;
  const std::string path = (std::filesystem::path(*self).parent_path() / program).string();
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  return ChildProcess(std::unique_ptr<Data>(new Data{pid, pipe_fds[0]}));
}

std::string ChildProcess::read_line() {
  std::string line;
  char c;
  while (read(data_->out, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void ChildProcess::kill() {
  if (data_->pid < 0) return;
  ::kill(data_->pid, SIGKILL);
  int status;
  waitpid(data_->pid, &status, 0);
  data_->pid = -1;
}

ChildProcess::ChildProcess(std::unique_ptr<Data> data) : data_(std::move(data)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() {
  if (!data_) return;
  kill();
  close(data_->out);
}

}  // namespace vorn::testing_support
