#include <windows.h>

#include <filesystem>

#include "child_process.h"
#include "platform/process_info.h"
#include "platform/win_text.h"

namespace vorn::testing_support {

struct ChildProcess::Data {
  HANDLE process = nullptr;
  HANDLE out = nullptr;
};

std::optional<ChildProcess> ChildProcess::start(const std::string& program,
                                                const std::vector<std::string>& args) {
  const auto self = platform::executable_path();
  if (!self) return std::nullopt;
  const std::string path =
      (std::filesystem::path(*self).parent_path() / (program + ".exe")).string();
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return std::nullopt;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = L"\"" + platform::to_wide(path) + L"\"";
  for (const auto& a : args) command += L" \"" + platform::to_wide(a) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  const BOOL created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  CloseHandle(write_end);
  if (!created) {
    CloseHandle(read_end);
    return std::nullopt;
  }
  CloseHandle(info.hThread);
  return ChildProcess(std::unique_ptr<Data>(new Data{info.hProcess, read_end}));
}

std::string ChildProcess::read_line() {
  std::string line;
  char c;
  DWORD n = 0;
  while (ReadFile(data_->out, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
    if (c != '\r') line += c;
  }
  return line;
}

void ChildProcess::kill() {
  if (data_->process == nullptr) return;
  TerminateProcess(data_->process, 9);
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
}

}  // namespace vorn::testing_support
