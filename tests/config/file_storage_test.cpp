/*
 * Tests how configuration files are located, written, exported and read back. A write goes through
 * a temporary file in the destination's folder, which is then swapped into place, either replacing
 * the destination or refusing an existing one. Temporary names combine the destination name,
 * process id and an attempt number that keeps counting for the whole process, so several tests
 * first make a probe file to learn the current number and predict the next names. Injected faults
 * at each step check that a failed write leaves the destination and the folder as they were.
 */
#include "config/file_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "config/app_config_json.h"
#include "platform/process_info.h"
#include "store_fixture.h"
#include "support/replace_fault_scope.h"

namespace vorn::config {
namespace {

using test::StoreFolder;

// Has no final line feed, because the writer adds it.
constexpr std::string_view kDocument = "{\n  \"version\": 1\n}";

// The two labels end up in different messages: the singular in the error about a missing parent
// folder, the plural in the one about a failed temporary write.
std::expected<void, ConfigError> write(const std::filesystem::path& path, bool replace) {
  return write_json_atomically(path, kDocument, "display override", "display overrides", replace);
}

// The attempt number of a temporary file's name ".<name>.<pid>.<n>.tmp".
std::uint64_t attempt_of(const std::filesystem::path& temp) {
  std::string name = temp.filename().string();
  // Drops the four characters of .tmp, so the number is what follows the last remaining dot:
  // .x.json.4321.7.tmp gives 7. Searching from the end matters because file names contain dots
  // too.
  name.erase(name.size() - 4);
  return std::stoull(name.substr(name.rfind('.') + 1));
}

// Builds the name independently of the writer, so the tests notice if the format changes. The
// process id is that of this test, which the cleanup of stale files treats as a live writer.
std::filesystem::path temp_name(const std::filesystem::path& folder, std::string_view file,
                                std::uint64_t n) {
  return folder / ("." + std::string(file) + "." + std::to_string(platform::current_process_id()) +
                   "." + std::to_string(n) + ".tmp");
}

TEST(DataPath, NeedsLocalAppDataAndCreatesNothing) {
  // An unset variable and an empty one must give the same error.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    vorn::test::ScopedEnv appdata("LOCALAPPDATA", value);
    // The Linux build's counterpart of the folder, absent too.
    vorn::test::ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
    vorn::test::ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(data_path("x.json").error().message, "LOCALAPPDATA is not available");
    EXPECT_EQ(store_paths().error().message, "LOCALAPPDATA is not available");
  }
  // Created after the loop, once the overridden variables have gone out of scope; the paths below
  // are expected to lie in its data folder.
  StoreFolder folder;
  auto paths = store_paths();
  ASSERT_TRUE(paths.has_value());
  EXPECT_EQ(paths->profiles_path, folder.file("config-profiles-v1.json"));
  EXPECT_EQ(paths->legacy_path, folder.file("config-v2.json"));
  EXPECT_EQ(data_path("display-overrides-v1.json").value(),
            folder.file("display-overrides-v1.json"));
  // Working out paths must not create the data folder; that is left to the first write.
  EXPECT_FALSE(std::filesystem::exists(folder.data()));
}

TEST(WriteJsonAtomically, FirstWriteCreatesTheFolderAndEndsWithOneLineFeed) {
  StoreFolder folder;
  ASSERT_TRUE(write(folder.file("display-overrides-v1.json"), true).has_value());
  EXPECT_EQ(folder.get("display-overrides-v1.json"), std::string(kDocument) + "\n");
  // The listing covers everything in the folder, so it also shows that no temporary file stayed
  // behind.
  EXPECT_EQ(folder.names(), "display-overrides-v1.json");
}

TEST(WriteJsonAtomically, ReplaceModeReplacesAndCreateModeRefusesAnExistingFile) {
  StoreFolder folder;
  folder.put("a.json", "old");
  ASSERT_TRUE(write(folder.file("a.json"), true).has_value());
  EXPECT_EQ(folder.get("a.json"), std::string(kDocument) + "\n");

  folder.put("b.json", "old");
  // With replace off, the final swap fails if the destination exists, and the old content must
  // survive.
  auto refused = write(folder.file("b.json"), false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("could not atomically create " +
                                                  folder.text("b.json") + ": "))
      << refused.error().message;
  EXPECT_EQ(folder.get("b.json"), "old");
  ASSERT_TRUE(write(folder.file("c.json"), false).has_value());
  // Names come back sorted and joined by slashes; the refused write to b.json left no temporary
  // among them.
  EXPECT_EQ(folder.names(), "a.json/b.json/c.json");
}

TEST(AtomicSwap, ReplaceTakesAnyDestinationAndCreateOnlyAFreeOne) {
  StoreFolder folder;
  folder.put("dest.json", "old");
  folder.put("new.tmp", "new");
  ASSERT_TRUE(
      replace_file_atomically(folder.file("new.tmp"), folder.file("dest.json")).has_value());
  EXPECT_EQ(folder.get("dest.json"), "new");
  // The refused create leaves next.tmp in place, which is why the later call can use it again.
  // Both sources are gone from the final listing because a swap moves the file instead of copying
  // it.
  folder.put("next.tmp", "next");
  EXPECT_EQ(create_file_atomically(folder.file("next.tmp"), folder.file("dest.json"))
                .error()
                .message.rfind("could not atomically create " + folder.text("dest.json") + ": ", 0),
            0u);
  ASSERT_TRUE(
      create_file_atomically(folder.file("next.tmp"), folder.file("free.json")).has_value());
  EXPECT_EQ(folder.names(), "dest.json/free.json");
}

TEST(WriteJsonAtomically, ARootHasNoParentFolder) {
  // Taken from the temporary folder's path so that it is a real root on any platform, such as a
  // drive root on Windows or a single slash elsewhere.
  const auto root = std::filesystem::temp_directory_path().root_path();
  EXPECT_EQ(write(root, true).error().message, "display override path has no parent directory");
}

// A bare name has an empty parent path, which must be taken as the current folder and not as a
// missing parent.
TEST(WriteJsonAtomically, ABareFileNameIsWrittenInTheCurrentFolder) {
  StoreFolder folder;
  std::filesystem::create_directories(folder.data());
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.data());
  auto written = write("export.json", false);
  // Restored before the assertion, since a failing ASSERT leaves the test at once and later tests
  // would then run in this folder.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(folder.names(), "export.json");
}

TEST(WriteTempConfig, AttemptNumbersKeepCountingAndSkipTakenNames) {
  StoreFolder folder;
  std::filesystem::create_directories(folder.data());
  auto first = write_temp_config(folder.data(), folder.file("config-profiles-v1.json"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->path,
            temp_name(folder.data(), "config-profiles-v1.json", attempt_of(first->path)));
  // The counter is shared by all destinations: other.json gets n + 1 although
  // config-profiles-v1.json used n. No other write may come between the probe and the names
  // computed from it.
  const std::uint64_t n = attempt_of(first->path);
  first->file.close();
  auto second = write_temp_config(folder.data(), folder.file("other.json"));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->path, temp_name(folder.data(), "other.json", n + 1));
  second->file.close();

  // Occupies the name the next write would try. The write must skip it, leave its content alone
  // and use n + 3, which no longer exists afterwards because it became x.json.
  vorn::test::write_bytes(temp_name(folder.data(), "x.json", n + 2), "left over");
  ASSERT_TRUE(write(folder.file("x.json"), true).has_value());
  EXPECT_EQ(vorn::test::read_bytes(temp_name(folder.data(), "x.json", n + 2)), "left over");
  EXPECT_FALSE(std::filesystem::exists(temp_name(folder.data(), "x.json", n + 3)));
}

// A writer killed before its swap leaves its temporary behind; the next write of the same
// destination removes it, and only it.
TEST(WriteJsonAtomically, RemovesTheTemporariesOfDeadWritersOfItsDestination) {
  StoreFolder folder;
  const std::string dead = std::to_string(0x7FFFFFF0u);  // no process has this id
  const std::string live = std::to_string(platform::current_process_id());
  // Cleanup needs an exact match: the same destination, a process that no longer runs, and both
  // numbers in plain digits. A number parser that accepts a leading plus sign would wrongly delete
  // the last of these.
  const std::vector<std::string> kept = {
      ".x.json." + live + ".7.tmp",      // a live writer's
      ".other.json." + dead + ".1.tmp",  // another destination's
      ".x.json." + dead + ".tmp",        // not a temporary's name
      ".x.json.+" + dead + ".2.tmp",     // nor this
  };
  folder.put(".x.json." + dead + ".0.tmp", "stale");
  folder.put(".x.json." + dead + ".31.tmp", "stale");
  for (const std::string& name : kept) folder.put(name, "kept");
  ASSERT_TRUE(write(folder.file("x.json"), true).has_value());
  std::vector<std::string> expected = kept;
  expected.push_back("x.json");
  // The fixture lists names in sorted order, so the expected names are sorted before being joined.
  std::sort(expected.begin(), expected.end());
  std::string names;
  for (const std::string& name : expected) names += (names.empty() ? "" : "/") + name;
  EXPECT_EQ(folder.names(), names);
}

#ifndef _WIN32
// POSIX names are bytes: one that is not UTF-8 gives its temporary the stand-in name.
TEST(WriteTempConfig, ADestinationNameThatIsNotUtf8UsesConfigJson) {
  StoreFolder folder;
  std::filesystem::create_directories(folder.data());
  // The byte E9 opens a three-byte UTF-8 sequence, but a dot follows it, so the name is not valid
  // UTF-8.
  auto temp = write_temp_config(folder.data(), folder.data() / "caf\xe9.json");
  ASSERT_TRUE(temp.has_value()) << temp.error().message;
  EXPECT_EQ(temp->path, temp_name(folder.data(), "config.json", attempt_of(temp->path)));
  temp->file.close();
}
#endif

TEST(WriteTempConfig, ThirtyTwoTakenNamesInARowGiveUp) {
  StoreFolder folder;
  std::filesystem::create_directories(folder.data());
  auto probe = write_temp_config(folder.data(), folder.file("y.json"));
  ASSERT_TRUE(probe.has_value());
  probe->file.close();
  const std::uint64_t n = attempt_of(probe->path);
  // The probe used n, so the write tries n + 1 to n + 32, finds each one taken and gives up. The
  // files carry this live process's id, so stale-file cleanup does not free the names first.
  for (std::uint64_t i = 1; i <= 32; ++i)
    vorn::test::write_bytes(temp_name(folder.data(), "y.json", n + i), "");
  EXPECT_EQ(write(folder.file("y.json"), true).error().message,
            "could not allocate a unique temporary config file");
  EXPECT_FALSE(std::filesystem::exists(folder.file("y.json")));
}

// One injected failure: the step that fails, the write mode, and whether a destination exists
// beforehand.
struct FaultCase {
  platform::ReplaceStep step;
  bool replace;
  bool destination_exists;
  std::string_view message_start;  // "{temp}" and "{dest}" stand for the paths' texts
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  // Indexed by the enum's value, so the order must match that of ReplaceStep. The joined text is
  // also the test name, for example swap_create_absent, and must differ between cases.
  static constexpr std::string_view kSteps[] = {"create", "write", "flush", "swap"};
  *os << kSteps[static_cast<int>(c.step)] << (c.replace ? "_replace" : "_create")
      << (c.destination_exists ? "_existing" : "_absent");
}

class WriteFault : public testing::TestWithParam<FaultCase> {};

TEST_P(WriteFault, LeavesTheDestinationAsItWasAndNoTemporaryFile) {
  const FaultCase& c = GetParam();
  StoreFolder folder;
  std::filesystem::create_directories(folder.data());
  if (c.destination_exists) folder.put("dest.json", "old\n");
  const auto error = platform::SystemError::os(5);
  vorn::test::ReplaceFaultScope fault(c.step, error);
  auto result = write(folder.file("dest.json"), c.replace);
  ASSERT_FALSE(result.has_value());
  std::string start(c.message_start);
  // Both placeholders are six characters long, so one replacement handles either. For the
  // temporary only the folder's text is filled in, because the file name holds an attempt number
  // the test does not know.
  start.replace(
      start.find('{'), 6,
      start.find("{dest}") != std::string::npos ? folder.text("dest.json") : folder.text(""));
  EXPECT_TRUE(result.error().message.starts_with(start)) << result.error().message;
  // Together with the check of the start, this covers the message around the unknown file name and
  // shows that the system error is passed on.
  EXPECT_TRUE(result.error().message.ends_with(": " + error.to_display()))
      << result.error().message;
  // Whichever step failed, the temporary must be gone and a destination that was absent must still
  // be absent.
  EXPECT_EQ(folder.names(), c.destination_exists ? "dest.json" : "");
  if (c.destination_exists) {
    EXPECT_EQ(folder.get("dest.json"), "old\n");
  }
}

using platform::ReplaceStep;
// A failed flush is reported with the same words as a failed write, while a failed swap names the
// destination and tells replacing from creating.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, WriteFault,
    testing::Values(
        FaultCase{ReplaceStep::Create, true, true, "could not create temporary config {temp}"},
        FaultCase{ReplaceStep::Create, false, false, "could not create temporary config {temp}"},
        FaultCase{ReplaceStep::Write, true, true,
                  "could not write temporary display overrides {temp}"},
        FaultCase{ReplaceStep::Write, true, false,
                  "could not write temporary display overrides {temp}"},
        FaultCase{ReplaceStep::Flush, true, true,
                  "could not write temporary display overrides {temp}"},
        FaultCase{ReplaceStep::Flush, false, false,
                  "could not write temporary display overrides {temp}"},
        FaultCase{ReplaceStep::Swap, true, true, "could not atomically replace {dest}: "},
        FaultCase{ReplaceStep::Swap, true, false, "could not atomically replace {dest}: "},
        FaultCase{ReplaceStep::Swap, false, false, "could not atomically create {dest}: "}),
    testing::PrintToStringParamName());

TEST(ConfigFile, WrittenFileReadsBackAsTheSameConfiguration) {
  StoreFolder folder;
  AppConfig config = default_app_config();
  // The id holds backslashes, a tab and a quote, which JSON must escape. std::get throws unless
  // the first default group has a Mirror route, so the test depends on that default.
  std::get<GroupRouteConfig::Mirror>(config.groups[0].route.value).target_id =
      "\\\\?\\DISPLAY#1\t\"";
  ASSERT_TRUE(export_config_new(folder.file("export.json"), config).has_value());
  EXPECT_EQ(folder.get("export.json"), serialize_app_config(config) + "\n");
  EXPECT_EQ(read_config_file(folder.file("export.json")).value(), config);
}

TEST(ConfigFile, ExportNewNeverOverwritesAndExportsOnlyValidConfigurations) {
  StoreFolder folder;
  folder.put("export.json", "mine");
  EXPECT_TRUE(export_config_new(folder.file("export.json"), default_app_config())
                  .error()
                  .message.starts_with("could not atomically create "));
  EXPECT_EQ(folder.get("export.json"), "mine");
  AppConfig invalid = default_app_config();
  // Validation happens before the file is touched, so even the replacing export leaves the
  // existing content in place.
  invalid.version = 3;
  EXPECT_EQ(export_config_replacing(folder.file("export.json"), invalid).error().message,
            "refusing unsupported config version 3");
  EXPECT_EQ(folder.get("export.json"), "mine");
  ASSERT_TRUE(
      export_config_replacing(folder.file("export.json"), default_app_config()).has_value());
  EXPECT_EQ(folder.get("export.json"), serialize_app_config(default_app_config()) + "\n");
}

TEST(ConfigFile, ReadFailuresNameThePathExceptForValidation) {
  StoreFolder folder;
  auto missing = read_config_file(folder.file("none.json"));
  EXPECT_TRUE(
      missing.error().message.starts_with("could not read " + folder.text("none.json") + ": "))
      << missing.error().message;
  // Nothing has created the data folder at this point, so either of two system codes is accepted.
  EXPECT_TRUE(missing.error().message.ends_with("(os error 2)") ||
              missing.error().message.ends_with("(os error 3)"))
      << missing.error().message;
  // The text is 14 characters long and ends after the comma, so the parser reports the end of
  // input at column 14.
  folder.put("broken.json", "{\"version\": 2,");
  EXPECT_EQ(
      read_config_file(folder.file("broken.json")).error().message,
      folder.text("broken.json") +
          " is not a valid VORN configuration: EOF while parsing a value at line 1 column 14");
  // This text parses, so it fails only in validation, whose message comes through without the
  // file's path.
  folder.put("v3.json", "{\"version\": 3, \"groups\": []}");
  EXPECT_EQ(read_config_file(folder.file("v3.json")).error().message,
            "refusing unsupported config version 3");
}

TEST(DataFolder, ALinkedDataFolderIsNotWrittenThrough) {
  StoreFolder folder;
  const auto real = folder.data().parent_path() / "elsewhere";
  std::filesystem::create_directories(real);
  std::error_code error;
  std::filesystem::create_directory_symlink(real, folder.data(), error);
  // Creating links can need rights the test user lacks, so that is a skip and not a failure.
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  // The check takes the path of a file but judges the folder holding it; the file itself need not
  // exist.
  EXPECT_EQ(check_data_folder(folder.file("config-profiles-v1.json")).error().message,
            path_text(folder.data()) +
                " is a symbolic link or junction; configuration files there are "
                "not replaced");
}

}  // namespace
}  // namespace vorn::config
