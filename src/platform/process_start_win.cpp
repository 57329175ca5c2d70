#include <windows.h>

#include "platform/command_line.h"
#include "platform/process_start.h"
#include "platform/win_text.h"

namespace vorn::platform {
namespace {

// An inheritable handle on the null device for one of the child's standard streams.
HANDLE open_null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                     nullptr);
}

}  // namespace

std::expected<std::int32_t, SystemError> run_hidden_and_wait(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::string line = quote_windows_argument(from_wide(program.native()));
  for (const std::string& argument : arguments) line += " " + quote_windows_argument(argument);
  std::wstring command_line = to_wide(line);

  HANDLE input = open_null(GENERIC_READ);
  HANDLE output = open_null(GENERIC_WRITE);
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    return std::unexpected(SystemError::os(error));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                      nullptr, &startup, &process);
  const DWORD start_error = GetLastError();
  CloseHandle(input);
  CloseHandle(output);
  if (!started) return std::unexpected(SystemError::os(start_error));
  CloseHandle(process.hThread);
  DWORD code = 0;
  const bool waited = WaitForSingleObject(process.hProcess, INFINITE) != WAIT_FAILED &&
                      GetExitCodeProcess(process.hProcess, &code);
  const DWORD wait_error = GetLastError();
  CloseHandle(process.hProcess);
  if (!waited) return std::unexpected(SystemError::os(wait_error));
  return static_cast<std::int32_t>(code);
}

}  // namespace vorn::platform
