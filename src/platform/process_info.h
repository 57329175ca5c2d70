#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/system_error.h"

namespace vorn::platform {

std::uint32_t current_process_id();

// The calling thread's system id (GetCurrentThreadId; the kernel thread id on POSIX).
std::uint32_t current_thread_id();

// Whether process `pid` may have written a file last written at `written_unix_ms`: a process
// with that id runs and started before then (within a two-second margin for clock and file
// time granularity), so a later process that reuses the id does not count. When its start time
// cannot be read, a running process counts.
bool process_may_have_written(std::uint32_t pid, std::int64_t written_unix_ms);

// Backend of process_may_have_written: a process that runs under an id, nothing when none does.
struct RunningProcess {
  std::optional<std::int64_t> start_unix_ms;  // empty when it cannot be read
};
std::optional<RunningProcess> running_process(std::uint32_t pid);

// The full path of the running executable, UTF-8.
std::expected<std::string, SystemError> executable_path();

}  // namespace vorn::platform
