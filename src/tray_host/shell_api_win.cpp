/*
 * Wraps a few Win32 calls on windows, processes and registered messages, turning a failed call
 * into an error value or an empty result. Window handles travel as integers and are cast back at
 * each call. Process handles sit behind ProcessPtr, whose closer releases the real ones.
 */
#include <windows.h>

#include "platform/unique_handle_win.h"
#include "platform/win_text.h"
#include "tray_host/shell_api.h"

namespace vorn::tray_host::shell {

using platform::SystemError;

struct Process {
  HANDLE handle;
  bool owned;  // the pseudo handle of the current process is not closed
};

void ProcessCloser::operator()(Process* process) const noexcept {
  if (process->owned) CloseHandle(process->handle);
  delete process;
}

std::optional<Window> find_window(std::string_view class_name) {
  // The null title matches any title. A failed search looks the same as no window.
  HWND window = FindWindowW(platform::to_wide(class_name).c_str(), nullptr);
  if (window == nullptr) return std::nullopt;
  return Window{reinterpret_cast<std::uintptr_t>(window)};
}

std::uint32_t window_process_id(Window window) {
  // Stays 0 if the window is already gone, because the call then writes nothing.
  DWORD id = 0;
  GetWindowThreadProcessId(reinterpret_cast<HWND>(window.value), &id);
  return id;
}

std::expected<ProcessPtr, SystemError> open_process_for_query(std::uint32_t id) {
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  // The last error belongs to the thread, so it is read before another call can replace it.
  if (handle == nullptr) return std::unexpected(SystemError::last_win32());
  return ProcessPtr(new Process{handle, true});
}

ProcessPtr current_process() { return ProcessPtr(new Process{GetCurrentProcess(), false}); }

std::expected<std::uint32_t, TokenElevationFailure> token_elevation(Process& process) {
  HANDLE opened = nullptr;
  // The flag in the failure tells the two steps apart: true for opening the token, false for
  // reading it.
  if (!OpenProcessToken(process.handle, TOKEN_QUERY, &opened))
    return std::unexpected(TokenElevationFailure{true, SystemError::last_win32()});
  const platform::UniqueHandle token(opened);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size))
    return std::unexpected(TokenElevationFailure{false, SystemError::last_win32()});
  return static_cast<std::uint32_t>(elevation.TokenIsElevated);
}

std::expected<std::uint32_t, SystemError> register_window_message(std::string_view name) {
  const UINT id = RegisterWindowMessageW(platform::to_wide(name).c_str());
  if (id == 0) return std::unexpected(SystemError::last_win32());
  return id;
}

std::expected<void, SystemError> post_message(Window window, std::uint32_t message) {
  // Success means the message was queued, not that the window has handled it.
  if (!PostMessageW(reinterpret_cast<HWND>(window.value), message, 0, 0))
    return std::unexpected(SystemError::last_win32());
  return {};
}

}  // namespace vorn::tray_host::shell
