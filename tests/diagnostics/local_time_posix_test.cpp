#include <gtest/gtest.h>

#include "diagnostics/logger.h"
#include "test_support.h"

namespace vorn::diagnostics {
namespace {

struct ZoneCase {
  const char* tz;
  const char* text;
};

void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.tz; }

class LocalTimeInZone : public testing::TestWithParam<ZoneCase> {};

// The C library's TZ rules decide the local time on POSIX.
TEST_P(LocalTimeInZone, FollowsTz) {
  vorn::test::ScopedEnv tz("TZ", GetParam().tz);
  EXPECT_EQ(format_local_time(1765800000123), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeInZone,
                         testing::Values(ZoneCase{"UTC0", "2025-12-15 12:00:00.123"},
                                         ZoneCase{"XYZ-1", "2025-12-15 13:00:00.123"},
                                         ZoneCase{"XYZ+5:30", "2025-12-15 06:30:00.123"},
                                         ZoneCase{"CET-1CEST,M3.5.0,M10.5.0/3",
                                                  "2025-12-15 13:00:00.123"}));

// Summer time from March to October: in July the zone is two hours east.
TEST(LocalTimeRules, DaylightSavingApplies) {
  vorn::test::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(format_local_time(1752580800000), "2025-07-15 14:00:00.000");
}

// Without TZ the zone is read again once a second; unsetting TZ still shows at once.
TEST(LocalTimeRules, UnsettingTzGoesBackToTheSystemZoneAtOnce) {
  vorn::test::ScopedEnv none("TZ", std::nullopt);
  const auto system_zone = format_local_time(1765800000123);
  {
    vorn::test::ScopedEnv tz("TZ", "XYZ-11");
    EXPECT_EQ(format_local_time(1765800000123), "2025-12-15 23:00:00.123");
  }
  EXPECT_EQ(format_local_time(1765800000123), system_zone);
}

// The year takes four places until it needs a fifth.
TEST(LocalTimeRules, AFiveDigitYearWidensItsPlace) {
  vorn::test::ScopedEnv tz("TZ", "UTC0");
  EXPECT_EQ(format_local_time(253402300799999), "9999-12-31 23:59:59.999");
  EXPECT_EQ(format_local_time(253402300800000), "10000-01-01 00:00:00.000");
}

}  // namespace
}  // namespace vorn::diagnostics
