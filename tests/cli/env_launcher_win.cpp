// Starts a program with environment variables that Wine would otherwise take from the prefix's
// user profile (LOCALAPPDATA among them):
//   vorn_cli_env_launcher NAME=VALUE... -- PROGRAM ARGS...
// An empty VALUE removes the variable. The exit code is the program's.
#include <windows.h>

#include <string>

#include "platform/command_line.h"
#include "platform/win_text.h"

int wmain(int argc, wchar_t** argv) {
  using vorn::platform::from_wide;
  using vorn::platform::quote_windows_argument;
  int i = 1;
  for (; i < argc && std::wstring(argv[i]) != L"--"; ++i) {
    const std::wstring setting = argv[i];
    const std::size_t equals = setting.find(L'=');
    if (equals == std::wstring::npos) return 125;
    const std::wstring name = setting.substr(0, equals);
    const std::wstring value = setting.substr(equals + 1);
    SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
  }
  if (i + 1 >= argc) return 125;
  std::string command;
  for (int k = i + 1; k < argc; ++k) {
    if (k > i + 1) command += ' ';
    command += quote_windows_argument(from_wide(argv[k]));
  }
  std::wstring command_line = vorn::platform::to_wide(command);
  // The program writes to exactly the launcher's standard handles, passed on explicitly rather
  // than left to console inheritance, so no output of a short-lived child can go astray.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  HANDLE* standard[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int k = 0; k < 3; ++k) {
    *standard[k] = GetStdHandle(which[k]);
    SetHandleInformation(*standard[k], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[i + 1], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return 126;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
