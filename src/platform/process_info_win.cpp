#include <windows.h>

#include "platform/process_info.h"
#include "platform/win_text.h"

namespace vorn::platform {

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

std::uint32_t current_thread_id() { return GetCurrentThreadId(); }

std::expected<std::string, SystemError> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(SystemError::last_os());
    if (n < buffer.size()) {
      buffer.resize(n);
      return from_wide(buffer);
    }
    buffer.resize(buffer.size() * 2);  // truncated: the path is longer than the buffer
  }
}

}  // namespace vorn::platform
