/*
 * Opens the path and asks Windows for the final name behind the handle, enlarging the buffer until
 * the name fits.
 */
#include <windows.h>

#include <vector>

#include "platform/canonical_path.h"
#include "platform/unique_handle_win.h"

namespace vorn::platform {

std::expected<std::filesystem::path, SystemError> canonical_path(
    const std::filesystem::path& path) {
  // No access rights: only the name is wanted. Backup semantics lets folders open too.
  const UniqueHandle file(CreateFileW(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::unexpected(SystemError::os(GetLastError()));
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = 0;
  for (;;) {
    length = GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                       FILE_NAME_NORMALIZED);
    // On success the length leaves out the terminating null and is below the buffer size. A buffer
    // that is too small yields the required size instead, so the call is repeated after growing.
    if (length == 0 || length < buffer.size()) break;
    buffer.resize(length + 1);
  }
  if (length == 0) return std::unexpected(SystemError::os(GetLastError()));
  return std::filesystem::path(std::wstring(buffer.data(), length));
}

}  // namespace vorn::platform
