/*
 * Runs a helper process by fork and exec, with its output and errors going to one file. When the
 * file cannot be opened or fork fails, pid stays at -1 and started() is false. Once wait() has
 * collected the child it is marked reaped, and kill() and the destructor then leave the pid alone,
 * since the system may reuse it.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "child_process.h"

namespace vorn::diagnostics::test {

struct ChildProcess::Impl {
  pid_t pid = -1;
  bool reaped = false;
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& output)
    : impl_(std::make_unique<Impl>()) {
  std::vector<char*> argv;
  std::string program_text = program.string();
  argv.push_back(program_text.data());
  std::vector<std::string> copies = args;
  // argv points into these strings, so `copies` must not change afterwards.
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  impl_->pid = fork();
  if (impl_->pid == 0) {
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fd);
}

ChildProcess::~ChildProcess() {
  if (started() && !impl_->reaped) {
    kill();
    wait(std::chrono::seconds(10));
  }
}

bool ChildProcess::started() const { return impl_->pid > 0; }

void ChildProcess::kill() {
  if (started() && !impl_->reaped) ::kill(impl_->pid, SIGKILL);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(impl_->pid, &status, WNOHANG) == impl_->pid) {
      impl_->reaped = true;
      // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace vorn::diagnostics::test
