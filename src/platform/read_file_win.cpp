#include <windows.h>

#include "platform/read_file.h"

namespace vorn::platform {
namespace {

std::expected<std::string, SystemError> read_open_file(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK) return std::unexpected(not_a_regular_file());
  if (!GetFileInformationByHandle(file, &info)) return std::unexpected(SystemError::last_os());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return std::unexpected(not_a_regular_file());
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                             info.nFileSizeLow;
  if (size > kMaxWholeFileBytes) return std::unexpected(file_too_large());
  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr))
      return std::unexpected(SystemError::last_os());
    if (n == 0) return text;
    text.append(buffer, n);
    if (text.size() > kMaxWholeFileBytes) return std::unexpected(file_too_large());  // grew
  }
}

}  // namespace

std::expected<std::string, SystemError> read_file_text(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(SystemError::last_os());
  auto text = read_open_file(file);
  CloseHandle(file);
  return text;
}

}  // namespace vorn::platform
