/*
 * Tests the log page: reading records back from the log files, building the texts shown, and
 * handing them to a view target. The ViewsTest cases write prepared files into a temporary log
 * folder and then call the reading functions, which find that folder through the environment.
 * record() and lines() produce the file contents in the logger's own line format. The remaining
 * tests cover formatting without files and the case where no log folder can be located.
 */
#include "diagnostics/views.h"

#include <gtest/gtest.h>

#include "diagnostics/logger.h"
#include "platform/path_text.h"
#include "test_support.h"

namespace vorn::diagnostics {
namespace {

// Only time, level and message vary between tests; the fixed module and stage are why expected
// texts begin with "cli / command" or contain "cli/command".
Record record(std::uint64_t time, Level level, std::string message) {
  Record r;
  r.time = time;
  r.local_time = "2025-12-15 13:00:00.123";
  r.level = level;
  r.module = "cli";
  r.stage = "command";
  r.message = std::move(message);
  return r;
}

std::string lines(const std::vector<Record>& records) {
  std::string text;
  for (const Record& r : records) text += r.to_json() + "\n";
  return text;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty log folder and
// its own environment settings.
class ViewsTest : public testing::Test {
 protected:
  test::TempLogFolder folder_;
};

TEST_F(ViewsTest, WithoutLogFilesThePageSaysSo) {
  const LogView view = build_log_view();
  EXPECT_EQ(view.last_error_text, "");
  EXPECT_EQ(view.diagnostic_records_text, "No diagnostic records are available.");
  EXPECT_EQ(view.log_path_text, platform::path_to_utf8(folder_.log()));
  EXPECT_EQ(view.diagnostics_notice, "");
}

TEST_F(ViewsTest, ReadsTheLastTwoHundredLinesAcrossTheFilesOldestFirst) {
  std::vector<Record> all;
  // The 250 records are split as 100 in backup 2, 100 in backup 1 and 50 in the current log. The
  // last 200 therefore start at index 50, halfway through the oldest file, and a reader that
  // skipped a file or took them in the wrong order would fail.
  for (int i = 0; i < 250; ++i) all.push_back(record(i, Level::Info, std::to_string(i)));
  test::write_bytes(folder_.backup(2), lines({all.begin(), all.begin() + 100}));
  test::write_bytes(folder_.backup(1), lines({all.begin() + 100, all.begin() + 200}));
  // The newest file ends without a line feed and with a carriage return on one line.
  std::string newest = lines({all.begin() + 200, all.end()});
  // Drops the final line feed, so the last record must count even though its line is not
  // terminated.
  newest.pop_back();
  newest.insert(newest.find('\n'), "\r");
  test::write_bytes(folder_.log(), newest);
  auto read = read_log_records();
  ASSERT_TRUE(read.has_value()) << read.error().text;
  EXPECT_EQ(*read, std::vector<Record>(all.begin() + 50, all.end()));
}

TEST_F(ViewsTest, LinesThatDoNotParseAreSkipped) {
  const Record a = record(1, Level::Info, "a");
  const Record b = record(2, Level::Info, "b");
  // Between the two good records stand plain text, a JSON object lacking required keys, and an
  // empty line; none of them may stop the reading.
  test::write_bytes(folder_.log(),
                    a.to_json() + "\nnot json\n{\"time\":3}\n\n" + b.to_json() + "\n");
  auto read = read_log_records();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, (std::vector<Record>{a, b}));
}

TEST_F(ViewsTest, ShowsTheFortyNewestByTimeNewestFirst) {
  std::vector<Record> all;
  // Times out of file order, with ties: the stable order keeps file order among equal times.
  for (int i = 0; i < 60; ++i) all.push_back(record((i * 37) % 50, Level::Info, std::to_string(i)));
  test::write_bytes(folder_.log(), lines(all));
  std::vector<Record> expected = all;
  // Sorting the 60 records by falling time gives the expected page. Times repeat after 50 steps,
  // so records 1 and 51 both have time 37, and the stable sort keeps 1 above 51. An unstable sort
  // could swap them.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Record& x, const Record& y) { return x.time > y.time; });
  std::string text;
  for (int i = 0; i < 40; ++i) text += (i ? "\n\n" : "") + format_log_line(expected[i]);
  EXPECT_EQ(build_log_view().diagnostic_records_text, text);
}

TEST_F(ViewsTest, LastErrorIsTheNewestErrorAndTheLaterOneOnATie) {
  test::write_bytes(
      folder_.log(),
      lines({record(9, Level::Error, "first"), record(9, Level::Error, "second\r\nline"),
             record(5, Level::Error, "older"), record(20, Level::Warn, "not an error")}));
  // The warning at time 20 is newer but is no error. Two errors tie at time 9 and the later one in
  // the file wins, unlike in the record list, where the earlier one comes first. Its \r and \n
  // each become a blank, hence the two spaces.
  EXPECT_EQ(build_log_view().last_error_text, "cli / command: second  line");
}

// Bytes that are not UTF-8 fail the whole read, unlike a line that merely does not parse. The page
// then falls back to the records this process has logged, so the valid error line before the bad
// bytes must not show up.
TEST_F(ViewsTest, InvalidUtf8FailsTheReadAndShowsThisProcessOnly) {
  // The shared logger writes in a folder of its own, so its record can reach the page only from
  // memory, not from folder_.
  test::ensure_test_logger();
  log_event(Level::Info, "test", "views", std::nullopt, "from this process");
  test::write_bytes(folder_.log(),
                    record(1, Level::Error, "in the file").to_json() + "\n\xff\xfe\n");
  auto read = read_log_records();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, LogError::Kind::InvalidData);
  const LogView view = build_log_view();
  EXPECT_EQ(view.diagnostics_notice,
            "Couldn\u2019t read the log file; showing this process only: "
            "stream did not contain valid UTF-8");
  EXPECT_NE(view.diagnostic_records_text.find("from this process"), std::string::npos);
  EXPECT_EQ(view.diagnostic_records_text.find("in the file"), std::string::npos);
}

// Uses no fixture, because ViewsTest would set LOCALAPPDATA to its temporary folder.
TEST(ViewsWithoutAppData, NameTheMissingLocation) {
  vorn::test::ScopedEnv appdata("LOCALAPPDATA", std::nullopt);
  // The Linux build's counterpart of the folder, absent too.
  vorn::test::ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
  vorn::test::ScopedEnv home("HOME", std::nullopt);
  const std::string reason = "LOCALAPPDATA is unavailable; cannot locate the VORN log directory";
  EXPECT_EQ(build_log_view().log_path_text, "Log path unavailable: " + reason);
  auto opened = open_log_folder();
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "Couldn\u2019t locate the log folder: " + reason);
}

struct LineCase {
  const char* name;
  std::string local_time;
  std::string session;
  std::string message;
  std::string expected;  // with TIME standing for the time text
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class FormatLogLine : public testing::TestWithParam<LineCase> {};

TEST_P(FormatLogLine, ShowsTimeLevelOriginSessionAndOneLineMessage) {
  Record r = record(1765800000123, Level::Error, GetParam().message);
  r.local_time = GetParam().local_time;
  r.mapping_session_id = GetParam().session;
  std::string expected = GetParam().expected;
  // An empty local_time makes the formatter compute the text from `time`, and the result depends
  // on the machine's time zone. The expected text is therefore built at run time and put in place
  // of the word TIME.
  const std::string time = r.local_time.empty() ? format_local_time(r.time).value() : r.local_time;
  expected.replace(expected.find("TIME"), 4, time);
  EXPECT_EQ(format_log_line(r), expected);
}

// Only "-" leaves out the session part; an empty session keeps its separator and shows nothing
// after it. The last case has no stored local time and also shows \r\n turning into two blanks.
INSTANTIATE_TEST_SUITE_P(
    Records, FormatLogLine,
    testing::Values(LineCase{"with_session", "2025-12-15 13:00:00.123", "4242-3", "the error text",
                             "[TIME] ERROR \u00b7 cli/command \u00b7 4242-3\nthe error text"},
                    LineCase{"no_session", "x", "-", "m", "[TIME] ERROR \u00b7 cli/command\nm"},
                    LineCase{"empty_session", "x", "", "m",
                             "[TIME] ERROR \u00b7 cli/command \u00b7 \nm"},
                    LineCase{"computed_local_time", "", "-", "word\r\nword",
                             "[TIME] ERROR \u00b7 cli/command\nword  word"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(SingleLineText, ReplacesEachLineBreakByOneBlank) {
  // Each character is replaced on its own, so \r\n and \n\r both give two blanks instead of being
  // merged into one.
  EXPECT_EQ(single_line_text("a\rb\nc\r\nd\n\re"), "a b c  d  e");
}

// Stores each setter call as "name=text" in one list, so a test can compare the values and the
// order of the calls together.
class RecordingTarget : public DiagnosticsViewTarget {
 public:
  void set_last_error_text(std::string text) override { calls.push_back("error=" + text); }
  void set_diagnostic_records_text(std::string text) override {
    calls.push_back("records=" + text);
  }
  void set_log_path_text(std::string text) override { calls.push_back("path=" + text); }
  void set_diagnostics_notice(std::string text) override { calls.push_back("notice=" + text); }
  std::vector<std::string> calls;
};

TEST_F(ViewsTest, SetsTheFourPropertiesInOrder) {
  test::write_bytes(folder_.log(), lines({record(1, Level::Error, "boom")}));
  RecordingTarget window;
  read_log_view(window);
  // The notice is set even when it is empty, so a target that is filled again does not keep an old
  // notice.
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"error=cli / command: boom",
                                      "records=" + format_log_line(record(1, Level::Error, "boom")),
                                      "path=" + platform::path_to_utf8(folder_.log()), "notice="}));
}

}  // namespace
}  // namespace vorn::diagnostics
