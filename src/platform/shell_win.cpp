/*
 * Starts Explorer by its full path in the Windows folder and shows errors in a message box.
 * Opening a folder quotes its path as one argument and passes it to start_explorer, which appends
 * its argument unchanged, so callers must quote it themselves.
 */
#include <windows.h>

#include "platform/command_line.h"
#include "platform/shell.h"
#include "platform/unique_handle_win.h"
#include "platform/win_text.h"

namespace vorn::platform {

std::expected<void, SystemError> open_folder_in_file_manager(const std::filesystem::path& folder) {
  return start_explorer(quoted_windows_argument(from_wide(folder.native())));
}

std::expected<void, SystemError> start_explorer(std::string_view argument) {
  // Never by bare name: a search of the current folder and PATH could start another program.
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  // On success n excludes the terminator (10 for C:\Windows); for a short buffer it is the size
  // needed.
  if (n == 0 || n >= MAX_PATH) return std::unexpected(SystemError::last_os());
  const std::wstring program = std::wstring(windows, n) + L"\\explorer.exe";
  // CreateProcessW may modify the command line, so it gets a mutable string.
  std::wstring command_line =
      to_wide(quote_windows_argument(from_wide(program)) + " " + std::string(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process))
    return std::unexpected(SystemError::last_os());
  // Nothing waits for the file manager.
  const UniqueHandle thread(process.hThread);
  // Closing these handles does not end the process.
  const UniqueHandle child(process.hProcess);
  return {};
}

// Blocks until the user dismisses the box.
void show_error_box(std::string_view caption, std::string_view text) {
  MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(caption).c_str(), MB_ICONERROR);
}

}  // namespace vorn::platform
