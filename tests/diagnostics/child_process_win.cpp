/*
 * Runs a helper process through CreateProcessW, with its output and errors going to one inherited
 * file handle. A null process handle stands for a failed start, and started() tests for it. The
 * destructor kills a child that still runs, waits for it, and then closes both handles.
 */
#include <windows.h>

#include "child_process.h"
#include "platform/command_line.h"
#include "platform/win_text.h"

namespace vorn::diagnostics::test {

struct ChildProcess::Impl {
  PROCESS_INFORMATION process{};
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& output)
    : impl_(std::make_unique<Impl>()) {
  // TRUE makes the file handle inheritable; without it the child could not write to the file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  std::string command = platform::quote_windows_argument(platform::from_wide(program.native()));
  for (const std::string& a : args) command += " " + platform::quote_windows_argument(a);
  // CreateProcessW may write into the command line, so it needs a mutable buffer.
  std::wstring command_line = platform::to_wide(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = out;
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &impl_->process))
    impl_->process = {};
  // The child holds its own inherited copy, so the parent's handle can go.
  CloseHandle(out);
}

ChildProcess::~ChildProcess() {
  if (!started()) return;
  // A zero timeout only asks whether the process has already ended.
  if (WaitForSingleObject(impl_->process.hProcess, 0) != WAIT_OBJECT_0) {
    kill();
    wait(std::chrono::seconds(10));
  }
  CloseHandle(impl_->process.hThread);
  CloseHandle(impl_->process.hProcess);
}

bool ChildProcess::started() const { return impl_->process.hProcess != nullptr; }

void ChildProcess::kill() {
  // The same code that the POSIX wait() gives for a killed child, 128 + 9.
  if (started()) TerminateProcess(impl_->process.hProcess, 137);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (WaitForSingleObject(impl_->process.hProcess, static_cast<DWORD>(timeout.count())) !=
      WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(impl_->process.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace vorn::diagnostics::test
