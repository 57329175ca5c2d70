/*
 * Tests the diagnostics log on disk: the size cap for a line and for a file, rotation into two
 * backups, appends from several threads and from a second log object, the refusal of links, and a
 * write cut short. Tests append through a DiagnosticsLog on a temporary folder and compare the
 * bytes of the log and its backups with to_json plus a line feed. Boundary sizes are worked out
 * from the cap instead of being written as numbers.
 */
#include "diagnostics/log_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "platform/path_text.h"
#include "test_support.h"

namespace vorn::diagnostics {
namespace {

using test::read_bytes;
using test::write_bytes;

constexpr std::uint64_t kCap = DiagnosticsLog::kMaxFileBytes;

// Every field but the message is fixed, the time included, so two calls with the same text give
// the same line and a test can rebuild an expected record.
Record record_with_message(std::string message) {
  Record r;
  r.time = 1000;
  r.level = Level::Info;
  r.module = "test";
  r.stage = "append";
  r.message = std::move(message);
  return r;
}

// A record whose line, line feed included, is exactly `bytes` long.
Record record_of_line_size(std::size_t bytes) {
  // The size of a line with an empty message. Each x then adds exactly one byte, as JSON needs no
  // escape for it. `bytes` must not be below this base, or the unsigned difference would wrap.
  const std::size_t base = record_with_message("").to_json().size() + 1;
  return record_with_message(std::string(bytes - base, 'x'));
}

class LogFileTest : public testing::Test {
 protected:
  // Declared before the log, which is built from its path; destruction runs the other way, so the
  // log goes before its folder does.
  test::TempLogFolder folder_;
  DiagnosticsLog log_{folder_.log()};
};

TEST(LogPaths, LiveInTheLogsFolderOfTheDataFolder) {
  vorn::test::ScratchFolder dir;
  vorn::test::ScopedEnv appdata("LOCALAPPDATA", platform::path_to_utf8(dir.path()));
  auto path = log_file_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, dir.path() / "VORN" / "logs" / "vorn.log");
  EXPECT_EQ(rotated_log_path(*path, 2), dir.path() / "VORN" / "logs" / "vorn.log.2");
  // Even an empty path gives the full backup name, so the name is not derived from the path passed
  // in.
  EXPECT_EQ(rotated_log_path("", 1), std::filesystem::path("vorn.log.1"));
}

TEST(LogPaths, UnsetLocalAppDataIsNotFound) {
  vorn::test::ScopedEnv appdata("LOCALAPPDATA", std::nullopt);
  // The Linux build's counterpart of the folder, absent too.
  vorn::test::ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
  // Without XDG_DATA_HOME the usual default lies under HOME, so HOME has to be absent as well.
  vorn::test::ScopedEnv home("HOME", std::nullopt);
  auto path = log_file_path();
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error().kind, LogError::Kind::NotFound);
  EXPECT_EQ(path.error().text, "LOCALAPPDATA is unavailable; cannot locate the VORN log directory");
}

TEST_F(LogFileTest, LineOfExactlyTheCapIsWrittenUnchanged) {
  const Record r = record_of_line_size(kCap);
  ASSERT_TRUE(log_.append(r).has_value());
  EXPECT_EQ(read_bytes(folder_.log()), r.to_json() + "\n");
  EXPECT_EQ(log_.recent_records(), std::vector<Record>{r});
}

TEST_F(LogFileTest, LineOneByteOverTheCapLosesItsMessageInFileAndRing) {
  Record r = record_of_line_size(kCap + 1);
  ASSERT_TRUE(log_.append(r).has_value());
  // The expected record: all other fields stay, and the ring must hold the same shortened record
  // as the file.
  r.message.clear();
  EXPECT_EQ(read_bytes(folder_.log()), r.to_json() + "\n");
  EXPECT_EQ(log_.recent_records(), std::vector<Record>{r});
}

TEST_F(LogFileTest, RecordTooLargeEvenWithoutMessageIsRefused) {
  Record r = record_with_message("gone");
  // The module alone fills the cap, so dropping the message cannot make the line fit.
  r.module = std::string(kCap, 'm');
  auto appended = log_.append(r);
  ASSERT_FALSE(appended.has_value());
  EXPECT_EQ(appended.error().kind, LogError::Kind::InvalidInput);
  EXPECT_EQ(appended.error().text, "maximum log file size is too small for a diagnostic record");
  EXPECT_TRUE(log_.recent_records().empty());
  // The refusal comes before anything is stored: the ring stays empty and the file is not even
  // created.
  EXPECT_FALSE(std::filesystem::exists(folder_.log()));
}

TEST_F(LogFileTest, FileMayReachTheCapExactlyWithoutRotation) {
  const Record r = record_of_line_size(128);
  // Leaves room for exactly 128 bytes, so the new line brings the file to the cap and no further.
  write_bytes(folder_.log(), std::string(kCap - 128, 'o'));
  ASSERT_TRUE(log_.append(r).has_value());
  EXPECT_EQ(std::filesystem::file_size(folder_.log()), kCap);
  EXPECT_FALSE(std::filesystem::exists(folder_.backup(1)));
}

TEST_F(LogFileTest, LineThatWouldPassTheCapRotatesFirst) {
  const std::string old(kCap - 128, 'o');
  write_bytes(folder_.log(), old);
  // One byte more than the 128 left: the file would reach the cap plus one, so the old content
  // moves to the first backup.
  const Record r = record_of_line_size(129);
  ASSERT_TRUE(log_.append(r).has_value());
  EXPECT_EQ(read_bytes(folder_.backup(1)), old);
  EXPECT_EQ(read_bytes(folder_.log()), r.to_json() + "\n");
  EXPECT_FALSE(std::filesystem::exists(folder_.backup(2)));
}

struct RotationCase {
  const char* name;
  bool backup1;
  bool backup2;
};

void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture's folder and log with a parameter that says which backups exist beforehand.
class Rotation : public LogFileTest, public testing::WithParamInterface<RotationCase> {};

TEST_P(Rotation, ShiftsEveryFileOneBackDroppingTheOldest) {
  // A log already at the cap, so that even a short record forces a rotation.
  const std::string full(kCap, 'f');
  write_bytes(folder_.log(), full);
  if (GetParam().backup1) write_bytes(folder_.backup(1), "one");
  if (GetParam().backup2) write_bytes(folder_.backup(2), "two");
  const Record r = record_with_message("new");
  ASSERT_TRUE(log_.append(r).has_value());
  EXPECT_EQ(read_bytes(folder_.log()), r.to_json() + "\n");
  EXPECT_EQ(read_bytes(folder_.backup(1)), full);
  // A second backup can only come from the former first one. In log_and_second there was none, and
  // the old "two" is dropped as well, so no second backup remains.
  EXPECT_EQ(std::filesystem::exists(folder_.backup(2)), GetParam().backup1);
  if (GetParam().backup1) {
    EXPECT_EQ(read_bytes(folder_.backup(2)), "one");
  }
}

INSTANTIATE_TEST_SUITE_P(FilesPresent, Rotation,
                         testing::Values(RotationCase{"log_only", false, false},
                                         RotationCase{"log_and_first", true, false},
                                         RotationCase{"all_three", true, true},
                                         RotationCase{"log_and_second", false, true}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Each DiagnosticsLog keeps its own append handle, as each process does: `other` stands in for
// another process, which rotates the log three times while this one holds a handle on the file
// that becomes the first and then the second backup, and is then deleted.
TEST_F(LogFileTest, ARecordFollowsRotationsByAnotherProcess) {
  ASSERT_TRUE(log_.append(record_with_message("before")));
  DiagnosticsLog other(folder_.log());
  // A line as large as the cap needs a file to itself, so each of these appends rotates whatever
  // the log holds.
  const Record full = record_of_line_size(kCap);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(other.append(full));
  const Record after = record_with_message("after");
  ASSERT_TRUE(log_.append(after));
  // The third full line still fills the log, so this append rotates once more: the last two full
  // lines end up in the backups, and "after" stands alone in the new file.
  EXPECT_EQ(read_bytes(folder_.log()), after.to_json() + "\n");
  EXPECT_EQ(read_bytes(folder_.backup(1)), full.to_json() + "\n");
  EXPECT_EQ(read_bytes(folder_.backup(2)), full.to_json() + "\n");
}

TEST_F(LogFileTest, ARemovedLogIsCreatedAgain) {
  ASSERT_TRUE(log_.append(record_with_message("before")));
  // The log object may still hold a handle on the removed file; a record written through that
  // would be lost with it.
  std::filesystem::remove(folder_.log());
  const Record after = record_with_message("after");
  ASSERT_TRUE(log_.append(after));
  EXPECT_EQ(read_bytes(folder_.log()), after.to_json() + "\n");
}

// The threads of one process share its log, and with it the kept mutex and file handles.
TEST_F(LogFileTest, ThreadsAppendingAtOnceLoseAndTearNoLine) {
  constexpr int kThreads = 4;
  constexpr int kRecords = 100;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // The threads only count failures; the test's own thread checks the count after the joins.
      for (int i = 0; i < kRecords; ++i)
        if (!log_.append(record_with_message("t" + std::to_string(t) + " " + std::to_string(i))))
          ++failures;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Only the current file is read, so the 400 short lines must fit under the cap, or a rotation
  // would move some to a backup.
  test::expect_whole_lines_in_order(read_bytes(folder_.log()), kThreads, kRecords);
}

TEST_F(LogFileTest, RingKeepsTheNewestTwoHundredInOrder) {
  for (int i = 0; i < 205; ++i) ASSERT_TRUE(log_.append(record_with_message(std::to_string(i))));
  const std::vector<Record> ring = log_.recent_records();
  ASSERT_EQ(ring.size(), DiagnosticsLog::kRingCapacity);
  // Of the records 0 to 204, the five oldest, 0 to 4, have been pushed out, which leaves 200.
  EXPECT_EQ(ring.front().message, "5");
  EXPECT_EQ(ring.back().message, "204");
}

TEST(LogFileLinks, RotationRefusesALogsFolderThatIsALink) {
  test::TempLogFolder folder;
  const std::filesystem::path real = folder.root() / "elsewhere";
  if (auto error = folder.make_logs_a_link_to(real))
    GTEST_SKIP() << "this system cannot make symbolic links: " << *error;
  // The file is full, so the append has to rotate, and the rename would take place in the folder
  // behind the link.
  write_bytes(real / "vorn.log", std::string(kCap, 'f'));
  DiagnosticsLog log(folder.log());
  auto appended = log.append(record_with_message("new"));
  ASSERT_FALSE(appended.has_value());
  EXPECT_NE(appended.error().text.find("is a symbolic link or junction"), std::string::npos)
      << appended.error().text;
  EXPECT_EQ(std::filesystem::file_size(real / "vorn.log"), kCap);
  EXPECT_FALSE(std::filesystem::exists(real / "vorn.log.1"));
}

// Between two records of one log, the logs folder is moved away and a link to another folder put
// in its place, which holds a log file or not: the next record is refused and goes nowhere.
class LogsFolderSwappedForALink : public testing::TestWithParam<bool> {};  // a log file there

TEST_P(LogsFolderSwappedForALink, StopsTheRecordsOfALogAlreadyWriting) {
  test::TempLogFolder folder;
  DiagnosticsLog log(folder.log());
  const Record before = record_with_message("before");
  ASSERT_TRUE(log.append(before).has_value());
  const std::filesystem::path moved = folder.root() / "moved";
  // The log has already written once, so a folder check made only at the first append would miss
  // this swap.
  std::filesystem::rename(folder.logs(), moved);
  const std::filesystem::path real = folder.root() / "elsewhere";
  if (auto error = folder.make_logs_a_link_to(real))
    GTEST_SKIP() << "this system cannot make symbolic links: " << *error;
  if (GetParam()) write_bytes(real / "vorn.log", "kept\n");
  auto appended = log.append(record_with_message("after"));
  ASSERT_FALSE(appended.has_value());
  EXPECT_NE(appended.error().text.find("is a symbolic link or junction"), std::string::npos)
      << appended.error().text;
  // The linked folder gains no file: it holds just the planted log, or nothing.
  EXPECT_EQ(vorn::test::folder_names(real), GetParam() ? "vorn.log" : "");
  if (GetParam()) {
    EXPECT_EQ(read_bytes(real / "vorn.log"), "kept\n");
  }
  // The record must not reach the moved file either, though a handle kept from the first append
  // could still lead there.
  EXPECT_EQ(read_bytes(moved / "vorn.log"), before.to_json() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Links, LogsFolderSwappedForALink, testing::Bool(),
                         [](const auto& test_info) {
                           return std::string(test_info.param ? "onto_a_log" : "onto_no_log");
                         });

// A link planted at the log file: the append is refused and the link's target untouched.
class LinkAtTheLogFile : public testing::TestWithParam<bool> {};  // a hard link, or symbolic

TEST_P(LinkAtTheLogFile, IsNeverWrittenThrough) {
  test::TempLogFolder folder;
  // The logs folder must exist before a link can be put into it.
  std::filesystem::create_directories(folder.logs());
  const std::filesystem::path target = folder.root() / "target";
  write_bytes(target, "kept\n");
  std::error_code error;
  // The two cases need different checks: a symbolic link is not a regular file itself, while a
  // hard link looks like one and differs only in that the file has a second name.
  if (GetParam())
    std::filesystem::create_hard_link(target, folder.log(), error);
  else
    std::filesystem::create_symlink(target, folder.log(), error);
  if (error) GTEST_SKIP() << "this system cannot make the link: " << error.message();
  DiagnosticsLog log(folder.log());
  auto appended = log.append(record_with_message("new"));
  ASSERT_FALSE(appended.has_value());
  EXPECT_NE(appended.error().text.find("is not a regular file with one name"), std::string::npos)
      << appended.error().text;
  EXPECT_EQ(read_bytes(target), "kept\n");
}

INSTANTIATE_TEST_SUITE_P(Links, LinkAtTheLogFile, testing::Bool(), [](const auto& test_info) {
  return std::string(test_info.param ? "hard_link" : "symbolic_link");
});

TEST(LogFileLinks, AppendNeverCreatesTheLogInALinkedLogsFolder) {
  test::TempLogFolder folder;
  // No log file is planted here, unlike in the rotation test, so the append would have to create
  // one through the link.
  const std::filesystem::path real = folder.root() / "elsewhere";
  if (auto error = folder.make_logs_a_link_to(real))
    GTEST_SKIP() << "this system cannot make symbolic links: " << *error;
  DiagnosticsLog log(folder.log());
  auto appended = log.append(record_with_message("new"));
  ASSERT_FALSE(appended.has_value());
  EXPECT_NE(appended.error().text.find("is a symbolic link or junction"), std::string::npos)
      << appended.error().text;
  EXPECT_FALSE(std::filesystem::exists(real / "vorn.log"));
}

#ifndef _WIN32
// A file size limit makes the kernel take part of a line and fail the rest, as a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the log can handle.
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard limit again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the handler is put back, so no write can meet the limit with the
    // deadly default in force.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  void (*previous_handler_)(int);
};

TEST_F(LogFileTest, AnAppendCutShortLeavesEveryOtherLineWhole) {
  ASSERT_TRUE(log_.append(record_with_message("before")).has_value());
  const auto size = std::filesystem::file_size(folder_.log());
  {
    // The line is over 200 bytes long, so the kernel takes at most 20 of them and fails the rest.
    // The inner block ends the limit before the next append.
    FileSizeLimit limit(size + 20);
    EXPECT_FALSE(log_.append(record_with_message(std::string(200, 'x'))).has_value());
  }
  ASSERT_TRUE(log_.append(record_with_message("after")).has_value());
  const std::string text = read_bytes(folder_.log());
  // Nothing of the failed line may stay behind: a fragment without its line feed would run into
  // the "after" record and spoil that line too.
  EXPECT_EQ(text, record_with_message("before").to_json() + "\n" +
                      record_with_message("after").to_json() + "\n");
}
#endif

}  // namespace
}  // namespace vorn::diagnostics
