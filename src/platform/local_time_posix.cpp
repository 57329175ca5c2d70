#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/local_time.h"

namespace vorn::platform {
namespace {

// The C library reads the zone again at every tzset(); without TZ that is a stat of the zone
// file, once per record on a busy log. So with TZ unset the zone is read again only when the
// clock's second has changed, and a change of the zone file shows within about a second. With TZ
// set, tzset() only compares the variable with its last value, so it runs every time and a new
// TZ shows at once.
void refresh_zone() {
  constexpr std::time_t kNever = std::numeric_limits<std::time_t>::min();
  static std::atomic<std::time_t> reread_second{kNever};
  if (std::getenv("TZ") != nullptr) {
    reread_second.store(kNever, std::memory_order_relaxed);  // TZ unset again reads at once
    tzset();
    return;
  }
  const std::time_t now = std::time(nullptr);
  if (reread_second.exchange(now, std::memory_order_relaxed) != now) tzset();
}

}  // namespace

std::optional<CalendarTime> local_calendar_time(std::uint64_t filetime) {
  constexpr std::uint64_t kTicksPerSecond = 10'000'000;
  constexpr std::uint64_t kEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
  const std::uint64_t seconds = filetime / kTicksPerSecond;
  if (seconds < kEpochSeconds) return std::nullopt;
  const auto unix_seconds = static_cast<std::time_t>(seconds - kEpochSeconds);
  refresh_zone();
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
