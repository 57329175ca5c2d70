/*
 * Runs a child program with posix_spawn and talks to it over two pipes. start() keeps the read end
 * of the child's output and the write end of its input in Data, read_line() and close_input() work
 * on those ends, and kill() ends and reaps the child. The destructor calls kill() before it closes
 * the pipes.
 */
#include <fcntl.h>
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
  int in = -1;
};

std::string ChildProcess::beside_this_test(const std::string& program) {
  return (std::filesystem::path(platform::executable_path().value_or("")).parent_path() / program)
      .string();
}

std::optional<ChildProcess> ChildProcess::start(const std::string& path,
                                                const std::vector<std::string>& args) {
  int output[2];
  int input[2];
  // O_CLOEXEC keeps these ends out of other children; the copies that dup2 makes in this child
  // stay open across exec.
  if (pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
  if (pipe2(input, O_CLOEXEC) != 0) {
    close(output[0]);
    close(output[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Unless the parent drops its own copy of the write end, read_line() never sees the end of the
  // output.
  close(output[1]);
  close(input[0]);
  if (spawned != 0) {
    close(output[0]);
    close(input[1]);
    return std::nullopt;
  }
  return ChildProcess(std::unique_ptr<Data>(new Data{pid, output[0], input[1]}));
}

std::string ChildProcess::read_line() {
  std::string line;
  char c;
  while (read(data_->out, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void ChildProcess::close_input() {
  if (data_->in >= 0) close(data_->in);
  data_->in = -1;
}

void ChildProcess::kill() {
  if (data_->pid < 0) return;
  ::kill(data_->pid, SIGKILL);
  int status;
  // Reaps the child. Its pid may be reused from here on, so it is forgotten at once.
  waitpid(data_->pid, &status, 0);
  data_->pid = -1;
}

ChildProcess::ChildProcess(std::unique_ptr<Data> data) : data_(std::move(data)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() {
  // A moved-from object owns nothing.
  if (!data_) return;
  kill();
  close(data_->out);
  close_input();
}

}  // namespace vorn::testing_support
