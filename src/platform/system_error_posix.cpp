/*
 * Supplies error codes, texts and kind names on POSIX. Real failures take their code from errno
 * and their text from strerror_r, while simulated Windows calls look up theirs in a fixed table,
 * so the same number can have two meanings and the win32 flag must match its source.
 */
#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace vorn::platform {
namespace {

// Win32 texts for the codes that simulated Windows calls report.
const char* win32_message(std::uint32_t code) {
  switch (code) {
    case 0: return "The operation completed successfully.";
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access is denied.";
    case 6: return "The handle is invalid.";
    case 8: return "Not enough memory resources are available to process this command.";
    case 31: return "A device attached to the system is not functioning.";
    case 50: return "The request is not supported.";
    case 87: return "The parameter is incorrect.";
    case 122: return "The data area passed to a system call is too small.";
    case 127: return "The specified procedure could not be found.";
    case 183: return "Cannot create a file when that file already exists.";
    case 1223: return "The operation was canceled by the user.";
    case 258: return "The wait operation timed out.";
    case 1168: return "Element not found.";
    case 1400: return "Invalid window handle.";
    case 1460: return "This operation returned because the timeout period expired.";
    // The empty text makes to_display print the code alone.
    default: return "";
  }
}

}  // namespace

SystemError SystemError::last_win32() { return os(last_error_code()); }

// With win32 set, 0x80070005 and plain 5 both give "Access is denied."; an HRESULT of another
// facility is looked up whole and matches no case.
std::string system_message_text(std::uint32_t code, bool win32) {
  // An HRESULT of the Win32 facility carries its Win32 code in the low word.
  if (win32 && (code & 0xFFFF0000u) == 0x80070000u) return win32_message(code & 0xFFFFu);
  if (win32) return win32_message(code);
  // The returned pointer may refer to this local buffer, so the text must be copied into the
  // std::string before the function returns, as the implicit conversion does.
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  return strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

const char* io_error_kind(std::uint32_t code) {
  switch (code) {
    case ENOENT: return "NotFound";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case EINTR: return "Interrupted";
    case EINVAL: return "InvalidInput";
    case ETIMEDOUT: return "TimedOut";
    case ENOSPC: return "StorageFull";
    case EISDIR: return "IsADirectory";
    case ENOTDIR: return "NotADirectory";
    case EROFS: return "ReadOnlyFilesystem";
    // On Linux EAGAIN has the same value, so it is covered here and a separate label would not
    // compile.
    case EWOULDBLOCK: return "WouldBlock";
    default: return "Uncategorized";
  }
}

// Read this straight after the failed call, since a later library call may overwrite errno.
std::uint32_t last_error_code() { return static_cast<std::uint32_t>(errno); }

}  // namespace vorn::platform
