#pragma once

// The window, process and token calls of the launch broker, one function per Windows call.
// Windows: the real calls; Linux: the simulated shell (sim/shell_windows.h).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/system_error.h"

namespace vorn::tray_host::shell {

// A top-level window of another process; only compared and passed back to these calls.
struct Window {
  std::uintptr_t value;
};

struct Process;
struct ProcessCloser {
  void operator()(Process* process) const noexcept;  // a close failure is ignored
};
using ProcessPtr = std::unique_ptr<Process, ProcessCloser>;

// FindWindowW(class, any title).
std::optional<Window> find_window(std::string_view class_name);
// GetWindowThreadProcessId: the owner's process id, 0 when it cannot be told.
std::uint32_t window_process_id(Window window);
// OpenProcess with PROCESS_QUERY_LIMITED_INFORMATION.
std::expected<ProcessPtr, platform::SystemError> open_process_for_query(std::uint32_t id);
// GetCurrentProcess.
ProcessPtr current_process();
// OpenProcessToken(TOKEN_QUERY), GetTokenInformation(TokenElevation) and closing the token, in
// that order: the first error is the open's, the second the query's.
struct TokenElevationFailure {
  bool open_failed;
  platform::SystemError error;
};
std::expected<std::uint32_t, TokenElevationFailure> token_elevation(Process& process);
// RegisterWindowMessageW.
std::expected<std::uint32_t, platform::SystemError> register_window_message(std::string_view name);
// PostMessageW with both parameters 0.
std::expected<void, platform::SystemError> post_message(Window window, std::uint32_t message);

}  // namespace vorn::tray_host::shell
