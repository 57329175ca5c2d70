/*
 * Opens a file with CreateFileW, checks through the open handle that it is a disk file and not a
 * folder, and lets read_within_limit pull its bytes with ReadFile. The handle is closed when
 * read_file_text returns.
 */
#include <windows.h>

#include "platform/read_file.h"
#include "platform/unique_handle_win.h"

namespace vorn::platform {
namespace {

std::expected<std::string, SystemError> read_open_file(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  // Tested before anything is read, since a read from a pipe or console could block.
  if (GetFileType(file) != FILE_TYPE_DISK) return std::unexpected(not_a_regular_file());
  if (!GetFileInformationByHandle(file, &info)) return std::unexpected(SystemError::last_os());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return std::unexpected(not_a_regular_file());
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return read_within_limit(
      size, [file](std::span<char> buffer) -> std::expected<std::size_t, SystemError> {
        DWORD n = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
          return std::unexpected(SystemError::last_os());
        // At the end of a file ReadFile succeeds with 0 bytes, which read_within_limit takes as
        // the end.
        return n;
      });
}

}  // namespace

std::expected<std::string, SystemError> read_file_text(const std::filesystem::path& path) {
  // Sharing all three accesses keeps this handle from stopping others that write, rename or delete
  // the file meanwhile.
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(SystemError::last_os());
  return read_open_file(file.get());
}

}  // namespace vorn::platform
