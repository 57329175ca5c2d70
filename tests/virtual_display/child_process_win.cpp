/*
 * Runs a child program with CreateProcessW and talks to it over two anonymous pipes. start()
 * leaves the parent's pipe ends and the process handle in Data; read_line(), close_input() and
 * kill() work on those, and a null handle marks what is already closed. The destructor ends the
 * child first, then closes both pipe ends.
 */
#include <windows.h>

#include <filesystem>

#include "child_process.h"
#include "platform/process_info.h"
#include "platform/win_text.h"

namespace vorn::testing_support {

struct ChildProcess::Data {
  HANDLE process = nullptr;
  HANDLE out = nullptr;
  HANDLE in = nullptr;
};

std::string ChildProcess::beside_this_test(const std::string& program) {
  const auto self = platform::executable_path().value_or("");
  return (std::filesystem::path(self).parent_path() / (program + ".exe")).string();
}

std::optional<ChildProcess> ChildProcess::start(const std::string& path,
                                                const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output_read = nullptr;
  HANDLE output_write = nullptr;
  HANDLE input_read = nullptr;
  HANDLE input_write = nullptr;
  if (!CreatePipe(&output_read, &output_write, &inheritable, 0)) return std::nullopt;
  if (!CreatePipe(&input_read, &input_write, &inheritable, 0)) {
    CloseHandle(output_read);
    CloseHandle(output_write);
    return std::nullopt;
  }
  // Only the child's ends are inherited.
  SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
  // If the child inherited this write end, it would hold its own input open and close_input()
  // could not make it read the end.
  SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = L"\"" + platform::to_wide(path) + L"\"";
  for (const auto& a : args) command += L" \"" + platform::to_wide(a) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output_write;
  startup.hStdInput = input_read;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // The program comes from the quoted first part of the command line. CreateProcessW may write to
  // that buffer, so it must be a mutable string, and handle inheritance must be on for the child
  // to get its pipe ends.
  const BOOL created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  // With the parent's copy gone, ReadFile fails once the child has ended, which ends read_line().
  CloseHandle(output_write);
  CloseHandle(input_read);
  if (!created) {
    CloseHandle(output_read);
    CloseHandle(input_write);
    return std::nullopt;
  }
  CloseHandle(info.hThread);
  return ChildProcess(std::unique_ptr<Data>(new Data{info.hProcess, output_read, input_write}));
}

std::string ChildProcess::read_line() {
  std::string line;
  char c;
  DWORD n = 0;
  while (ReadFile(data_->out, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
    // Drops the carriage return of a "\r\n" line break.
    if (c != '\r') line += c;
  }
  return line;
}

void ChildProcess::close_input() {
  if (data_->in != nullptr) CloseHandle(data_->in);
  data_->in = nullptr;
}

void ChildProcess::kill() {
  if (data_->process == nullptr) return;
  TerminateProcess(data_->process, 9);
  // TerminateProcess only starts the end of the process; the wait sees it through.
  WaitForSingleObject(data_->process, INFINITE);
  CloseHandle(data_->process);
  data_->process = nullptr;
}

ChildProcess::ChildProcess(std::unique_ptr<Data> data) : data_(std::move(data)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() {
  if (!data_) return;
  kill();
  CloseHandle(data_->out);
  close_input();
}

}  // namespace vorn::testing_support
