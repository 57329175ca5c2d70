/*
 * Exercises the process-wide logger, the local-time text and the log-timestamp check. The logger
 * tests first call ensure_test_logger, so they share one published logger, its file and its recent
 * records. They log an event and then read it back through newest() or from the end of the file,
 * which holds only while nothing else logs in between. The time and timestamp tests need no
 * logger.
 */
#include "diagnostics/logger.h"

#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "test_support.h"

namespace vorn::diagnostics {
namespace {

using test::ensure_test_logger;

// Copies the latest record into one static object, so the returned reference stays valid but its
// contents change at the next call.
const Record& newest() {
  static Record last;
  last = published_log()->recent_records().back();
  return last;
}

TEST(Logger, SecondInitKeepsTheLoggerAndWritesOneBuildRecord) {
  ensure_test_logger();
  const std::filesystem::path path = published_log()->log_path();
  vorn::test::ScratchFolder other;
  // Points the variable at a different folder, so a second init() that worked out its path afresh
  // would return something other than `path`.
  vorn::test::ScopedEnv appdata("LOCALAPPDATA", platform::path_to_utf8(other.path()));
  auto again = init();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, path);
  const std::string text = test::read_bytes(path);
  std::size_t builds = 0;
  for (std::size_t at = 0;
       (at = text.find("\"module\":\"process\",\"stage\":\"build\"", at)) != std::string::npos;
       ++at)
    ++builds;
  EXPECT_EQ(builds, 1u) << text;
  EXPECT_NE(text.find("version=2.0.2 build=1794246427 executable="), std::string::npos) << text;
}

TEST(Logger, EveryMessageFormMakesTheSameRecord) {
  ensure_test_logger();
  const std::string owned = "owned text";
  log_event(Level::Debug, "test", "forms", std::nullopt, "static text");
  EXPECT_EQ(newest().message, "static text");
  log_event(Level::Debug, "test", "forms", std::nullopt, std::string_view("borrowed"));
  EXPECT_EQ(newest().message, "borrowed");
  log_event(Level::Debug, "test", "forms", std::nullopt, owned);
  EXPECT_EQ(newest().message, owned);
  log_event(Level::Warn, "test", "forms", MappingSessionId{4242, 3}, std::string("moved"));
  EXPECT_EQ(newest().message, "moved");
  EXPECT_EQ(newest().mapping_session_id, "4242-3");
  EXPECT_EQ(newest().level, Level::Warn);
  EXPECT_EQ(newest().module, "test");
  EXPECT_EQ(newest().stage, "forms");
}

TEST(Logger, RecordsReachTheFileStampedWithTheirLocalTime) {
  ensure_test_logger();
  log_event(Level::Error, "test", "file", std::nullopt, "into the file");
  const Record& r = newest();
  EXPECT_EQ(r.local_time, format_local_time(r.time).value_or(""));
  const std::string text = test::read_bytes(published_log()->log_path());
  EXPECT_TRUE(text.ends_with(r.to_json() + "\n")) << text;
}

TEST(LocalTime, InstantsBeyondTheFileTimeRangeHaveNone) {
  EXPECT_EQ(format_local_time(UINT64_MAX), std::nullopt);
  // This value times 10,000 still fits in 64 bits, so a guard on that multiplication alone would
  // not reject it.
  EXPECT_EQ(format_local_time(UINT64_MAX / 10'000), std::nullopt);
  auto epoch = format_local_time(0);
  ASSERT_TRUE(epoch.has_value());
  EXPECT_EQ(epoch->size(), std::string_view("1970-01-01 00:00:00.000").size()) << *epoch;
  // Date, hour and minute depend on the machine's time zone, so only the length, seconds and
  // milliseconds are checked.
  EXPECT_TRUE(epoch->ends_with(":00.000")) << *epoch;
}

TEST(LogTimestamp, ChecksTheShapeOnly) {
  EXPECT_TRUE(is_log_timestamp("20250101-120000"));
  EXPECT_TRUE(is_log_timestamp("99999999-999999"));
  EXPECT_FALSE(is_log_timestamp("20250101120000"));
  // Has the right length of 15, but the dash is at index 7 instead of 8.
  EXPECT_FALSE(is_log_timestamp("2025010-1120000"));
  EXPECT_FALSE(is_log_timestamp("20250101-12000a"));
  EXPECT_FALSE(is_log_timestamp("20250101-1200000"));
}

}  // namespace
}  // namespace vorn::diagnostics
