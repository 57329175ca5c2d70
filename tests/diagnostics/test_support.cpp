/*
 * Shared support for the diagnostics tests: temporary log folders, a process-wide logger, and
 * checks on log text. TempLogFolder redirects the environment variables for one test, while
 * ensure_test_logger does so only around init() and keeps its folder for good. The text helpers
 * read files that other processes may still be writing.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>

#include "diagnostics/logger.h"
#include "diagnostics/record.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/process_info.h"
#include "support/child_process.h"
#include "support/eventually.h"

namespace vorn::diagnostics::test {

std::filesystem::path helper_program() {
  return vorn::test::ChildProcess::beside_this_test(VORN_TEST_HELPER_NAME);
}

bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::milliseconds timeout) {
  return vorn::test::eventually([&] { return read_bytes(file).find(text) != std::string::npos; },
                                timeout);
}

// The members are initialised in declaration order, so dir_ must stay declared first: the other
// three take their paths from it.
TempLogFolder::TempLogFolder()
    : logs_(dir_.path() / "VORN" / "logs"),
      appdata_("LOCALAPPDATA", platform::path_to_utf8(dir_.path())),
      sim_root_("VORN_SIM_ROOT", platform::path_to_utf8(dir_.path() / "sim")) {
  std::filesystem::create_directories(logs_);
}

std::optional<std::string> TempLogFolder::make_logs_a_link_to(
    const std::filesystem::path& real) const {
  std::filesystem::create_directories(real);
  // remove() deletes a directory only when it is empty, so this must be called before any file is
  // written to the logs folder.
  std::filesystem::remove(logs_);
  std::error_code error;
  std::filesystem::create_directory_symlink(real, logs_, error);
  if (error) return error.message();
  return std::nullopt;
}

void expect_whole_lines_in_order(const std::string& text, int writers, int records) {
  std::map<std::string, int> next;  // per writer: the next record expected
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    auto r = Record::parse_line(line);
    ASSERT_TRUE(r.has_value()) << "torn line: " << line;
    const std::string tag = r->message.substr(0, r->message.find(' '));
    // A tag seen for the first time starts at 0, so the first line of writer p1 must be "p1 0" and
    // its next "p1 1".
    EXPECT_EQ(r->message, tag + " " + std::to_string(next[tag]++));
  }
  EXPECT_EQ(count, writers * records);
  EXPECT_EQ(next.size(), static_cast<std::size_t>(writers));
}

void ensure_test_logger() {
  // The static runs init() on the first call only; after a failure, each later call reports it
  // again without a retry.
  static const bool published = [] {
    // Lives as long as the process, like the logger itself.
    static auto* dir = new vorn::test::ScratchFolder();
    ScopedEnv appdata("LOCALAPPDATA", platform::path_to_utf8(dir->path()));
    ScopedEnv sim_root("VORN_SIM_ROOT", platform::path_to_utf8(dir->path() / "sim"));
    return init().has_value();
  }();
  ASSERT_TRUE(published);
}

}  // namespace vorn::diagnostics::test
