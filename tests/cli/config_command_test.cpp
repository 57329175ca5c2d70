/*
 * Tests three helpers of the config command: the JSON listing of profile rows, the display lookup
 * by id, and the check whether two paths name one file, which needs real files on disk.
 */
#include "cli/config_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process_info.h"

namespace vorn::cli {
namespace {

TEST(ToPrettyJson, RowsAreOneArrayWithMembersInKeyOrder) {
  EXPECT_EQ(to_pretty_json({}), "[]");
  EXPECT_EQ(to_pretty_json({{true, "default", 3}, {false, "Work", 1}}),
            "[\n"
            "  {\n"
            "    \"active\": true,\n"
            "    \"id\": \"default\",\n"
            "    \"revision\": 3\n"
            "  },\n"
            "  {\n"
            "    \"active\": false,\n"
            "    \"id\": \"Work\",\n"
            "    \"revision\": 1\n"
            "  }\n"
            "]");
}

TEST(FilterDisplaysById, MatchesIgnoringTheCaseOfAsciiLettersOnlyInListOrder) {
  // The first two ids differ in case alone, the third in one letter, and the fourth in a letter
  // outside ASCII, whose case must not be folded.
  std::vector<display::Display> displays(4);
  displays[0].id = "\\\\?\\DISPLAY#ABC#1";
  displays[1].id = "\\\\?\\display#abc#1";
  displays[2].id = "\\\\?\\DISPLAY#ABD#1";
  displays[3].id = "\\\\?\\DISPLAY#ÄBC#1";
  const auto matches = filter_displays_by_id(displays, "\\\\?\\Display#Abc#1");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].id, displays[0].id);
  EXPECT_EQ(matches[1].id, displays[1].id);
  EXPECT_TRUE(filter_displays_by_id(displays, "\\\\?\\DISPLAY#äBC#1").empty());
}

class SameFilePath : public ::testing::Test {
 protected:
  SameFilePath()
      : folder_(std::filesystem::path(::testing::TempDir()) /
                ("vorn-same-path-" + std::to_string(platform::current_process_id()))) {
    // "sub" has to exist, as the path through "sub/.." is resolved on disk.
    std::filesystem::create_directories(folder_ / "sub");
    std::ofstream(folder_ / "store.json") << "{}";
    std::ofstream(folder_ / "other.json") << "{}";
  }
  ~SameFilePath() override {
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path folder_;
};

TEST_F(SameFilePath, AnotherFormOfTheSamePathIsTheSameFile) {
  EXPECT_EQ(same_file_path(folder_ / "sub" / ".." / "store.json", folder_ / "store.json"), true);
  // Both files hold the same "{}", so equal content must not count as the same file.
  EXPECT_EQ(same_file_path(folder_ / "other.json", folder_ / "store.json"), false);
}

TEST_F(SameFilePath, APathThatDoesNotExistIsAnError) {
  auto result = same_file_path(folder_ / "missing.json", folder_ / "store.json");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is_os_form());
}

}  // namespace
}  // namespace vorn::cli
