#include <ctime>

#include "platform/local_time.h"

namespace vorn::platform {

std::optional<CalendarTime> local_calendar_time(std::uint64_t filetime) {
  constexpr std::uint64_t kTicksPerSecond = 10'000'000;
  constexpr std::uint64_t kEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
  const std::uint64_t seconds = filetime / kTicksPerSecond;
  if (seconds < kEpochSeconds) return std::nullopt;
  const auto unix_seconds = static_cast<std::time_t>(seconds - kEpochSeconds);
  tzset();
  std::tm local{};
  if (localtime_r(&unix_seconds, &local) == nullptr) return std::nullopt;
  return CalendarTime{local.tm_year + 1900,
                      local.tm_mon + 1,
                      local.tm_mday,
                      local.tm_hour,
                      local.tm_min,
                      local.tm_sec,
                      static_cast<int>((filetime / 10'000) % 1000)};
}

}  // namespace vorn::platform
