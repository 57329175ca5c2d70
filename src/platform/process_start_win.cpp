/*
 * Starts a program with CreateProcessW, its standard streams on the null device, and blocks until
 * it ends to return its exit code. Windows hands a child one command line, so program and
 * arguments are quoted one by one and joined with spaces. The null handles must stay open until
 * the child has been created, and are closed here before the wait.
 */
#include <windows.h>

#include "platform/command_line.h"
#include "platform/process_start.h"
#include "platform/unique_handle_win.h"
#include "platform/win_text.h"

namespace vorn::platform {
namespace {

// An inheritable handle on the null device for one of the child's standard streams.
UniqueHandle open_null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return UniqueHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr));
}

}  // namespace

std::expected<std::int32_t, SystemError> run_hidden_and_wait(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::string line = quote_windows_argument(from_wide(program.native()));
  for (const std::string& argument : arguments) line += " " + quote_windows_argument(argument);
  // CreateProcessW may write into its command line, so it gets a buffer that is not const.
  std::wstring command_line = to_wide(line);

  UniqueHandle input = open_null(GENERIC_READ);
  if (!input) return std::unexpected(SystemError::last_os());
  UniqueHandle output = open_null(GENERIC_WRITE);
  if (!output) return std::unexpected(SystemError::last_os());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  PROCESS_INFORMATION process{};
  // The null environment and folder give the child those of this process; TRUE lets it inherit the
  // null handles.
  const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                      nullptr, &startup, &process);
  if (!started) return std::unexpected(SystemError::last_os());
  // The child has its own copies of the null device's handles.
  input.reset();
  output.reset();
  // The caller owns both returned handles; the thread's is not used, but would leak if left open.
  const UniqueHandle thread(process.hThread);
  const UniqueHandle child(process.hProcess);
  DWORD code = 0;
  if (WaitForSingleObject(child.get(), INFINITE) == WAIT_FAILED ||
      !GetExitCodeProcess(child.get(), &code))
    return std::unexpected(SystemError::last_os());
  // Codes above 0x7FFFFFFF turn negative: 0xC0000005 gives -1073741819.
  return static_cast<std::int32_t>(code);
}

}  // namespace vorn::platform
