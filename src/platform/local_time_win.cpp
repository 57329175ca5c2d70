#include <windows.h>

#include "platform/local_time.h"
#include "platform/win_proc.h"

namespace vorn::platform {
namespace {

using ToLocalEx = BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*,
                                SYSTEMTIME*);

// Resolved at run time: Wine 8 does not export the Ex form. Without it, the older call with no
// explicit zone applies the same current zone and its daylight-saving rules.
bool utc_to_local(const SYSTEMTIME& utc, SYSTEMTIME& local) {
  static const auto to_local_ex =
      find_proc<ToLocalEx>(GetModuleHandleW(L"kernel32.dll"), "SystemTimeToTzSpecificLocalTimeEx");
  if (to_local_ex != nullptr) return to_local_ex(nullptr, &utc, &local);
  return SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
}

}  // namespace

std::optional<CalendarTime> local_calendar_time(std::uint64_t filetime) {
  FILETIME ft{static_cast<DWORD>(filetime & 0xFFFFFFFFu), static_cast<DWORD>(filetime >> 32)};
  SYSTEMTIME utc{};
  if (!FileTimeToSystemTime(&ft, &utc)) return std::nullopt;
  SYSTEMTIME local{};
  if (!utc_to_local(utc, local)) return std::nullopt;
  return CalendarTime{local.wYear,   local.wMonth,  local.wDay,         local.wHour,
                      local.wMinute, local.wSecond, local.wMilliseconds};
}

}  // namespace vorn::platform
