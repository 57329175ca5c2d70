/*
 * Writes text to the standard handles and reads input up to a line feed, treating consoles and
 * redirected handles differently on output.
 */
#include <windows.h>

#include "platform/console.h"
#include "platform/win_text.h"

namespace vorn::platform {
namespace {

// A console gets UTF-16 through WriteConsoleW, whatever its code page; a pipe or file gets the
// UTF-8 bytes unchanged.
void write_handle(DWORD which, std::string_view text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  // Succeeds only for a console handle, which is how a console is told from a pipe or file.
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = to_wide(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // One WriteFile call may take only part of the bytes, so the rest is offered again.
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0)
      return;
    text.remove_prefix(written);
  }
}

}  // namespace

void write_stdout(std::string_view text) { write_handle(STD_OUTPUT_HANDLE, text); }
void write_stderr(std::string_view text) { write_handle(STD_ERROR_HANDLE, text); }

std::expected<void, SystemError> read_stdin_line() {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};  // no input: its end
  // One byte per read leaves whatever follows the line feed for the next reader.
  for (;;) {
    char c = 0;
    DWORD n = 0;
    if (!ReadFile(handle, &c, 1, &n, nullptr)) {
      const DWORD error = GetLastError();
      // A pipe closed by its writer shows up as an error here, yet means end of input.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};
      return std::unexpected(SystemError::os(error));
    }
    if (n == 0 || c == '\n') return {};
  }
}

}  // namespace vorn::platform
