/*
 * Tests how old log files are sorted by name into obsolete, expired and kept ones, how the cleanup
 * acts on that together with a file's age, and how its result is put into messages. The cleanup
 * tests fill a temporary logs folder, run the removal once, and check both the returned counts and
 * what is left on disk.
 */
#include "diagnostics/legacy_cleanup.h"

#include <gtest/gtest.h>

#include <chrono>

#include "test_support.h"

namespace vorn::diagnostics {
namespace {

struct NameCase {
  const char* name;
  LegacyLogKind kind;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ClassifyLegacyLog : public testing::TestWithParam<NameCase> {};

TEST_P(ClassifyLegacyLog, FirstMatchingPatternDecides) {
  EXPECT_EQ(classify_legacy_log(GetParam().name), GetParam().kind) << GetParam().name;
}

// Several names differ from a neighbour in one detail. Case is ignored for error.log but counts
// for the VORN- prefix and for the .LOG ending of ab-driver-verify. An x before the date keeps a
// setup log, while an elevated log expires with it; elevated- with nothing after it is kept.
INSTANTIATE_TEST_SUITE_P(
    Names, ClassifyLegacyLog,
    testing::Values(NameCase{"error.log", LegacyLogKind::Obsolete},
                    NameCase{"ERROR.LOG", LegacyLogKind::Obsolete},
                    NameCase{"Latest.log", LegacyLogKind::Obsolete},
                    NameCase{"VORN-20240101-120000.log", LegacyLogKind::Obsolete},
                    NameCase{"vorn-20240101-120000.log", LegacyLogKind::Keep},
                    NameCase{"VORN-20240101-120000x.log", LegacyLogKind::Keep},
                    NameCase{"Sunshine-Actions.log", LegacyLogKind::Expired},
                    NameCase{"setup-20240101-120000.log", LegacyLogKind::Expired},
                    NameCase{"setup-x20240101-120000.log", LegacyLogKind::Keep},
                    NameCase{"elevated-20240101-120000.log", LegacyLogKind::Expired},
                    NameCase{"elevated-x20240101-120000.log", LegacyLogKind::Expired},
                    NameCase{"native-smoke-run-20240101-120000.log", LegacyLogKind::Expired},
                    NameCase{"programfiles-sync-20240101-120000.log", LegacyLogKind::Expired},
                    NameCase{"ab-driver-verify-20240101-120000.log", LegacyLogKind::Expired},
                    NameCase{"ab-driver-verify-20240101-120000.LOG", LegacyLogKind::Keep},
                    NameCase{"elevated-.log", LegacyLogKind::Keep},
                    NameCase{"vorn.log", LegacyLogKind::Keep},
                    NameCase{"vorn.log.1", LegacyLogKind::Keep}));

// Backdates the file by `age`, measured on the file system's own clock because the cleanup goes by
// the file's write time.
void touch(const std::filesystem::path& path, std::chrono::hours age) {
  test::write_bytes(path, "old");
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

TEST(LegacyCleanup, RemovesObsoleteAtOnceAndExpiredAfterThirtyDays) {
  test::TempLogFolder folder;
  using std::chrono::hours;
  touch(folder.logs() / "ERROR.LOG", hours(0));
  touch(folder.logs() / "VORN-20240101-120000.log", hours(0));
  touch(folder.logs() / "setup-20240101-120000.log", hours(29 * 24));
  // The two setup files stand on either side of the limit: 29 days is kept, 30 days and one hour
  // is removed.
  touch(folder.logs() / "setup-20240102-120000.log", hours(30 * 24 + 1));
  touch(folder.logs() / "elevated-x20240101-120000.log", hours(31 * 24));
  touch(folder.logs() / "vorn-20240102-120000.log", hours(400 * 24));
  touch(folder.logs() / "vorn.log", hours(400 * 24));
  // A folder with an obsolete name: it must stay, and without being noted as an error.
  std::filesystem::create_directories(folder.logs() / "latest.log");

  const CleanupResult result = remove_legacy_log_files(folder.log());
  // The four are ERROR.LOG and the VORN- file, removed at age zero, the setup file past 30 days,
  // and the elevated one.
  EXPECT_EQ(result.removed, 4u);
  EXPECT_TRUE(result.errors.empty());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.logs()))
    left.push_back(entry.path().filename().string());
  // A directory iterator gives names in no set order, so they are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"latest.log", "setup-20240101-120000.log",
                                            "vorn-20240102-120000.log", "vorn.log"}));
}

TEST(LegacyCleanup, MissingFolderIsNotedAsOneError) {
  test::TempLogFolder folder;
  std::filesystem::remove_all(folder.logs());
  const CleanupResult result = remove_legacy_log_files(folder.log());
  EXPECT_EQ(result.removed, 0u);
  ASSERT_EQ(result.errors.size(), 1u);
  // The error starts with the folder's path, as there is no single file to blame.
  EXPECT_TRUE(result.errors[0].starts_with(folder.logs().string() + ": ")) << result.errors[0];
}

TEST(LegacyCleanup, LeavesAFolderReachedThroughALinkAlone) {
  test::TempLogFolder folder;
  const std::filesystem::path real = folder.root() / "elsewhere";
  if (auto error = folder.make_logs_a_link_to(real))
    GTEST_SKIP() << "this system cannot make symbolic links: " << *error;
  test::write_bytes(real / "error.log", "old");
  const CleanupResult result = remove_legacy_log_files(folder.log());
  EXPECT_EQ(result.removed, 0u);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(result.errors[0].find("is a symbolic link or junction"), std::string::npos);
  // In a real folder error.log would go at once, so its survival shows that the link stopped the
  // cleanup.
  EXPECT_TRUE(std::filesystem::exists(real / "error.log"));
}

}  // namespace
}  // namespace vorn::diagnostics

namespace vorn::diagnostics {
namespace {

TEST(RetentionMessages, CountRemovalsAndShowTheFirstFiveFailures) {
  CleanupResult result;
  EXPECT_EQ(retention_removed_message(result), std::nullopt);
  EXPECT_EQ(retention_failure_message(result), std::nullopt);
  result.removed = 3;
  // With seven failures the message counts all 7 but lists only e1 to e5.
  for (int i = 1; i <= 7; ++i) result.errors.push_back("e" + std::to_string(i));
  EXPECT_EQ(retention_removed_message(result), "removed 3 obsolete or expired legacy log file(s)");
  EXPECT_EQ(retention_failure_message(result),
            "could not clean 7 legacy log file(s): e1; e2; e3; e4; e5");
}

}  // namespace
}  // namespace vorn::diagnostics
