#include <windows.h>

#include "platform/dpi.h"
#include "platform/win_proc.h"

namespace vorn::platform {

std::expected<void, SystemError> make_process_per_monitor_dpi_aware() {
  // Resolved at run time: the call exists from Windows 10 1703 on.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) user32 = LoadLibraryW(L"user32.dll");
  if (user32 == nullptr) return std::unexpected(SystemError::last_win32());
  auto set_context = find_proc<SetContext>(user32, "SetProcessDpiAwarenessContext");
  if (set_context == nullptr) return std::unexpected(SystemError::last_win32());
  const auto context = [](INT_PTR value) { return reinterpret_cast<HANDLE>(value); };
  constexpr INT_PTR kPerMonitor = -3;
  constexpr INT_PTR kPerMonitorV2 = -4;
  if (set_context(context(kPerMonitorV2))) return {};
  DWORD error = GetLastError();
  // A system that does not know the version-2 context (Wine) still gets per-monitor awareness.
  if (error == ERROR_INVALID_PARAMETER) {
    if (set_context(context(kPerMonitor))) return {};
    error = GetLastError();
  }
  // ERROR_ACCESS_DENIED: an awareness is already set (by a manifest or an earlier call).
  if (error == ERROR_ACCESS_DENIED) return {};
  return std::unexpected(SystemError::win32(error));
}

}  // namespace vorn::platform
