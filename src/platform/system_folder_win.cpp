/*
 * Asks Windows for its system folder, growing the buffer until the path fits.
 */
#include <windows.h>

#include "platform/system_error.h"
#include "platform/system_folder.h"

namespace vorn::platform {

std::expected<std::filesystem::path, std::string> system_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const UINT n = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0)
      return std::unexpected("GetSystemDirectoryW failed: " +
                             SystemError::last_win32().to_display());
    // On success n excludes the terminator, so it is below the buffer size: C:\Windows\System32
    // gives 19, and the resize drops the unused rest.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(n);  // too small: n is the size needed, with the terminator
  }
}

char search_path_separator() { return ';'; }

}  // namespace vorn::platform
