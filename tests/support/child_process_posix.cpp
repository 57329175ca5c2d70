/*
 * Starts child processes with posix_spawn and keeps each one's process id and pipe ends in a Data
 * object owned by the handle. The child's exit status can be collected only once, so kill() and
 * wait() both go through reap(), which stores the exit code and marks the child as collected.
 * After that the process id is not signalled or waited for again, since the system may give it to
 * another process. A handle that is destroyed or assigned over kills its child first, so a test
 * leaves neither a running child nor a zombie.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/process_info.h"
#include "support/child_process.h"

extern char** environ;

namespace vorn::test {
namespace {

// Ties the init and destroy calls together, so that an early return cannot leak the action list.
// Copying is off because two owners would destroy the same list.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::optional<pid_t> spawn(const std::filesystem::path& program,
                           const std::vector<std::string>& args, FileActions& actions) {
  // The pointers are borrowed from `program` and `args`, which outlive the call. posix_spawn takes
  // non-const pointers but does not change the strings.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The program path is used as given, with no search through PATH. The call returns its error
  // number directly instead of setting errno.
  if (posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0)
    return std::nullopt;
  return pid;
}

// Setting the descriptor to -1 makes a second close do nothing, so close_input() and the
// destructor of Data can both run on it.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

struct ChildProcess::Data {
  pid_t pid = -1;
  bool reaped = false;
  int exit_code = -1;
  int out = -1;
  int in = -1;

  ~Data() {
    close_fd(out);
    close_fd(in);
  }
};

namespace {

// True once the child was reaped (waitpid with `flags`); its exit code is then kept.
bool reap(ChildProcess::Data& data, int flags) {
  if (data.reaped) return true;
  int status = 0;
  // With WNOHANG the result is 0 while the child still runs; a failed call gives -1. Both count as
  // not reaped.
  if (waitpid(data.pid, &status, flags) != data.pid) return false;
  data.reaped = true;
  // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
  data.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

}  // namespace

std::filesystem::path ChildProcess::beside_this_test(std::string_view program) {
  return std::filesystem::path(platform::executable_path().value_or("")).parent_path() / program;
}

std::optional<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                const std::vector<std::string>& args) {
  int output[2];
  int input[2];
  // Close-on-exec keeps the test's pipe ends out of the child; the copies made by dup2 do not
  // carry the flag and stay open. If the child inherited the write end of its own input,
  // close_input() would never let it read the end.
  if (pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
  auto data = std::make_unique<Data>();
  data->out = output[0];
  int child_out = output[1];
  if (pipe2(input, O_CLOEXEC) != 0) {
    // The child's ends are plain locals, so they are closed by hand; the test's end already
    // belongs to `data`.
    close_fd(child_out);
    return std::nullopt;
  }
  data->in = input[1];
  int child_in = input[0];
  FileActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), child_out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), child_in, STDIN_FILENO);
  const auto pid = spawn(program, args, actions);
  // The test must drop its copy of the child's output end, or read_line() would never see the end
  // after the child exits.
  close_fd(child_out);
  close_fd(child_in);
  if (!pid) return std::nullopt;
  data->pid = *pid;
  return ChildProcess(std::move(data));
}

std::optional<ChildProcess> ChildProcess::start_with_output(const std::filesystem::path& program,
                                                            const std::vector<std::string>& args,
                                                            const std::filesystem::path& output) {
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Runs after the open above, so both streams share one file position and do not overwrite each
  // other.
  posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
  const auto pid = spawn(program, args, actions);
  if (!pid) return std::nullopt;
  auto data = std::make_unique<Data>();
  data->pid = *pid;
  return ChildProcess(std::move(data));
}

// Reads one byte at a time, so nothing after the line break is consumed. It blocks until a line or
// the end arrives, and an empty line looks the same as the end.
std::string ChildProcess::read_line() {
  std::string line;
  char c;
  while (read(data_->out, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::uint32_t ChildProcess::process_id() const { return static_cast<std::uint32_t>(data_->pid); }

void ChildProcess::close_input() { close_fd(data_->in); }

void ChildProcess::kill() {
  if (data_->reaped) return;
  ::kill(data_->pid, SIGKILL);
  // The wait is repeated only when a signal interrupted it; another failure ends the loop.
  while (!reap(*data_, 0) && errno == EINTR) {
  }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reap(*data_, WNOHANG)) {
    // The child is checked before the deadline, so even a zero timeout notices one that has ended.
    // A timeout leaves the child running, and wait() may be called again.
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return data_->exit_code;
}

ChildProcess::ChildProcess(std::unique_ptr<Data> data) : data_(std::move(data)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  // The old child has to go before its Data is replaced, because the destructor of Data closes the
  // pipes but does not end the process.
  if (data_) kill();
  data_ = std::move(other.data_);
  return *this;
}
ChildProcess::~ChildProcess() {
  // A moved-from handle has no data, and kill() would dereference null.
  if (data_) kill();
}

}  // namespace vorn::test
