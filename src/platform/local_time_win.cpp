#include <windows.h>

#include "platform/local_time.h"

namespace vorn::platform {

std::optional<CalendarTime> local_calendar_time(std::uint64_t filetime) {
  FILETIME ft{static_cast<DWORD>(filetime & 0xFFFFFFFFu), static_cast<DWORD>(filetime >> 32)};
  SYSTEMTIME utc{};
  if (!FileTimeToSystemTime(&ft, &utc)) return std::nullopt;
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTimeEx(nullptr, &utc, &local)) return std::nullopt;
  return CalendarTime{local.wYear,   local.wMonth,  local.wDay,         local.wHour,
                      local.wMinute, local.wSecond, local.wMilliseconds};
}

}  // namespace vorn::platform
