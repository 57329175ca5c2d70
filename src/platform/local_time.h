#pragma once

#include <cstdint>
#include <optional>

namespace vorn::platform {

struct CalendarTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  int millisecond;
};

// The local wall-clock time of a FILETIME value (100-nanosecond intervals since 1601-01-01 UTC)
// in the current time zone with its daylight-saving rules: FileTimeToSystemTime and
// SystemTimeToTzSpecificLocalTimeEx on Windows, the C library's TZ rules on POSIX. Empty when the
// system cannot convert the value.
std::optional<CalendarTime> local_calendar_time(std::uint64_t filetime);

}  // namespace vorn::platform
