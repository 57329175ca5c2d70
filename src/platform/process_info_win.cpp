/*
 * Answers questions about the calling process and thread, and about other processes by id, with
 * Win32 calls. running_process supplies the start time that process_may_have_written compares with
 * a file's time.
 */
#include <windows.h>

#include "platform/process_info.h"
#include "platform/unique_handle_win.h"
#include "platform/win_text.h"
#include "platform/win_time.h"

namespace vorn::platform {

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

std::uint32_t current_thread_id() { return GetCurrentThreadId(); }

std::optional<RunningProcess> running_process(std::uint32_t pid) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) {
    if (GetLastError() == ERROR_ACCESS_DENIED)  // runs, not ours to ask
      return RunningProcess{};
    return std::nullopt;
  }
  DWORD exit_code = 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  const bool running = GetExitCodeProcess(process.get(), &exit_code) && exit_code == STILL_ACTIVE;
  const bool timed = GetProcessTimes(process.get(), &created, &exited, &kernel, &user);
  // An ended process can still be opened while someone holds a handle to it, so a successful
  // OpenProcess does not prove that it runs.
  if (!running) return std::nullopt;
  if (!timed) return RunningProcess{};
  return RunningProcess{filetime_unix_ms(created)};
}

std::expected<std::string, SystemError> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(SystemError::last_os());
    // A path that fits returns its length without the terminator, so less than the buffer size; a
    // truncated one returns the full size. Starting from 260, a path of 300 characters fits on the
    // second pass, at 520.
    if (n < buffer.size()) {
      buffer.resize(n);
      return from_wide(buffer);
    }
    buffer.resize(buffer.size() * 2);  // truncated: the path is longer than the buffer
  }
}

}  // namespace vorn::platform
