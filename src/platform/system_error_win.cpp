/*
 * Supplies error codes, texts and kind names from the Windows system itself. One system table
 * serves both error forms, so the flag of system_message_text is ignored here.
 */
#include <windows.h>

#include "platform/system_error.h"
#include "platform/win_text.h"

namespace vorn::platform {

SystemError SystemError::last_win32() { return win32(GetLastError()); }

std::string system_message_text(std::uint32_t code, bool) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as %1 as they are,
  // since no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return {};
  // Copied first, because LocalFree releases the system's buffer.
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return from_wide(text);
}

const char* io_error_kind(std::uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "NotFound";
    case ERROR_ACCESS_DENIED: return "PermissionDenied";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return "AlreadyExists";
    case ERROR_INVALID_PARAMETER: return "InvalidInput";
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT: return "TimedOut";
    case ERROR_DISK_FULL: return "StorageFull";
    case ERROR_DIRECTORY: return "NotADirectory";
    default: return "Uncategorized";
  }
}

std::uint32_t last_error_code() { return GetLastError(); }

}  // namespace vorn::platform
