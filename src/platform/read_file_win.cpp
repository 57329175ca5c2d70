#include <windows.h>

#include "platform/read_file.h"

namespace vorn::platform {

std::expected<std::string, SystemError> read_file_text(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(SystemError::last_os());
  std::string text;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      const SystemError error = SystemError::last_os();
      CloseHandle(file);
      return std::unexpected(error);
    }
    if (n == 0) break;
    text.append(buffer, n);
  }
  CloseHandle(file);
  return text;
}

}  // namespace vorn::platform
