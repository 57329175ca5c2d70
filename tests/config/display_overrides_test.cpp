/*
 * Exercises the store for per-display overrides at two levels: the in-memory lists, changed
 * through their set and remove calls, and the JSON file that load and save carry them through.
 * Small builders assemble JSON text, a table of cases feeds it to the loader, and the outcome is
 * compared with an exact notice or exact bytes. An unusable file still loads, as empty overrides
 * plus a notice, while a rejected entry or save returns an error. Ids match without regard to
 * letter case, and a failed load or save must leave the file on disk as it was.
 */
#include "config/display_overrides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/file_replace.h"
#include "store_fixture.h"
#include "support/replace_fault_scope.h"

namespace vorn::config {
namespace {

constexpr std::string_view kFile = "display-overrides-v1.json";

// Pastes its arguments in without escaping, so the diagonal must be a bare JSON number and the
// extra text must bring its own leading comma, as the ZeroAspect case does.
std::string entry(std::string_view id, std::string_view diagonal = "27.0",
                  std::string_view extra = "") {
  return R"({"display_id":")" + std::string(id) + R"(","diagonal_inches":)" +
         std::string(diagonal) + std::string(extra) + "}";
}

// The rate is passed as text and stays unquoted, which lets a case put an out-of-range number
// straight into the file.
std::string refresh(std::string_view id, std::string_view millihz) {
  return R"({"display_id":")" + std::string(id) + R"(","refresh_millihz":)" + std::string(millihz) +
         "}";
}

// Ids run d0, d1, d2 and so on, all distinct, so a long list can only trip the entry limit and not
// the duplicate rule.
std::string many_entries(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + entry("d" + std::to_string(i));
  return out;
}

// Keeps the stored order and spelling, so one comparison checks both sorting and letter case.
std::vector<std::string> ids(const DisplayOverrides& overrides) {
  std::vector<std::string> out;
  for (const auto& e : overrides.displays) out.push_back(e.display_id);
  return out;
}

TEST(DisplayOverridesFile, AbsentIsEmptyAndSavingEmptyWritesNoRefreshKey) {
  test::StoreFolder folder;
  auto loaded = load_display_overrides(folder.file(kFile));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->overrides, DisplayOverrides{});
  EXPECT_EQ(loaded->notice, std::nullopt);
  ASSERT_TRUE(save_display_overrides(folder.file(kFile), DisplayOverrides{}).has_value());
  // An empty displays array is still written, whereas the refresh_rates key is left out when there
  // are no rates.
  EXPECT_EQ(folder.get(kFile), "{\n  \"version\": 1,\n  \"displays\": []\n}\n");
}

TEST(DisplayOverridesFile, EntriesAreWrittenInTheirLayoutAndReadBack) {
  test::StoreFolder folder;
  DisplayOverrides overrides;
  ASSERT_TRUE(
      overrides.set_display_override("vorn:connector:1", 27, AspectRatio{16, 9}).has_value());
  // Added second but written first, because displays are sorted by id and a backslash sorts before
  // a lowercase v. The id holds three backslashes; JSON doubles them and the C++ literal below
  // doubles them again.
  ASSERT_TRUE(overrides.set_display_override("\\\\?\\DISPLAY#A", 15.6, std::nullopt).has_value());
  // Rates live in a list of their own, so the same id may appear once there and once among the
  // displays. 59951 millihertz is 59.951 Hz.
  ASSERT_TRUE(overrides.set_refresh_override("vorn:connector:1", 59951).has_value());
  ASSERT_TRUE(save_display_overrides(folder.file(kFile), overrides).has_value());
  // The whole text is compared, which fixes indentation, key order and number format: the diagonal
  // 27 comes out as 27.0, and an entry with no aspect ratio has no such key.
  EXPECT_EQ(folder.get(kFile),
            "{\n"
            "  \"version\": 1,\n"
            "  \"displays\": [\n"
            "    {\n"
            "      \"display_id\": \"\\\\\\\\?\\\\DISPLAY#A\",\n"
            "      \"diagonal_inches\": 15.6\n"
            "    },\n"
            "    {\n"
            "      \"display_id\": \"vorn:connector:1\",\n"
            "      \"diagonal_inches\": 27.0,\n"
            "      \"aspect_ratio\": {\n"
            "        \"width\": 16,\n"
            "        \"height\": 9\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"refresh_rates\": [\n"
            "    {\n"
            "      \"display_id\": \"vorn:connector:1\",\n"
            "      \"refresh_millihz\": 59951\n"
            "    }\n"
            "  ]\n"
            "}\n");
  auto loaded = load_display_overrides(folder.file(kFile));
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->overrides, overrides);
  EXPECT_EQ(loaded->notice, std::nullopt);
}

struct FileCase {
  // Becomes the suffix of the generated test name, so it must be unique and made of letters,
  // digits or underscores.
  std::string name;
  std::string text;
  std::string detail;  // empty: loads without notice
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileCase; PrintToStringParamName then uses its output as the test name.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class LoadOverridesFile : public testing::TestWithParam<FileCase> {};

// The load succeeds even for bad content; the reason travels in the notice, which joins the file's
// path, a fixed phrase and the case's detail.
TEST_P(LoadOverridesFile, AnUnusableFileGivesEmptyOverridesWithANoticeAndStaysUnchanged) {
  const FileCase& c = GetParam();
  test::StoreFolder folder;
  folder.put(kFile, c.text);
  auto loaded = load_display_overrides(folder.file(kFile));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  if (c.detail.empty()) {
    EXPECT_EQ(loaded->notice, std::nullopt);
  } else {
    EXPECT_EQ(loaded->notice,
              folder.text(kFile) + " is invalid and was left unchanged: " + c.detail);
    EXPECT_EQ(loaded->overrides, DisplayOverrides{});
  }
  // Loading must not repair or rewrite the file, so its bytes are compared with what was put
  // there.
  EXPECT_EQ(folder.get(kFile), c.text);
}

// Limits are tested from both sides where it matters: 256 entries load and 257 do not. Syntax and
// field errors carry the position where the parser stopped: in NullDisplays, null fills columns 28
// to 31, hence column 31. Rule violations found after parsing carry no position, and the duplicate
// message quotes the later spelling, dELL.
INSTANTIATE_TEST_SUITE_P(
    Rules, LoadOverridesFile,
    testing::Values(
        FileCase{"VersionOnly", R"({"version": 1})", ""},
        FileCase{"Version2", R"({"version": 2, "displays": []})",
                 "unsupported display override version 2"},
        FileCase{"NullDisplays", R"({"version": 1, "displays": null})",
                 "invalid type: null, expected a sequence at line 1 column 31"},
        FileCase{"Entries256", R"({"version":1,"displays":[)" + many_entries(256) + "]}", ""},
        FileCase{"Entries257", R"({"version":1,"displays":[)" + many_entries(257) + "]}",
                 "too many display overrides"},
        FileCase{"DuplicateInAnotherCase",
                 R"({"version":1,"displays":[)" + entry("Dell") + "," + entry("dELL") + "]}",
                 "duplicate display override id dELL"},
        FileCase{"Refresh999", R"({"version":1,"refresh_rates":[)" + refresh("a", "999") + "]}",
                 "Invalid or duplicate display refresh override"},
        FileCase{"Refresh1000001",
                 R"({"version":1,"refresh_rates":[)" + refresh("a", "1000001") + "]}",
                 "Invalid or duplicate display refresh override"},
        FileCase{"RefreshBlankId",
                 R"({"version":1,"refresh_rates":[)" + refresh(" ", "60000") + "]}",
                 "Invalid or duplicate display refresh override"},
        FileCase{"RefreshRepeated",
                 R"({"version":1,"refresh_rates":[)" + refresh("A", "60000") + "," +
                     refresh("a", "50000") + "]}",
                 "Invalid or duplicate display refresh override"},
        FileCase{"ZeroAspect",
                 R"({"version":1,"displays":[)" +
                     entry("a", "27", R"(,"aspect_ratio":{"width":0,"height":9})") + "]}",
                 "display override aspect ratio dimensions must be positive"},
        FileCase{
            "UnknownRefreshKey", R"({"version":1,"refresh_rates":[{"display_id":"a","hz":60}]})",
            "unknown field `hz`, expected `display_id` or `refresh_millihz` at line 1 column 52"},
        FileCase{"MissingDiagonal", R"({"version":1,"displays":[{"display_id":"a"}]})",
                 "missing field `diagonal_inches` at line 1 column 43"},
        FileCase{"UnknownRootKey", R"({"version":1,"extra":[]})",
                 "unknown field `extra`, expected one of `version`, `displays`, `refresh_rates` at "
                 "line 1 column 20"}),
    testing::PrintToStringParamName());

struct DiagonalCase {
  double inches;
  bool valid;
};

// This text has spaces and dots, which test names may not contain, so the suite below uses default
// numbered names and this only describes the parameter.
void PrintTo(const DiagonalCase& c, std::ostream* os) {
  *os << c.inches << (c.valid ? " ok" : " refused");
}

class Diagonal : public testing::TestWithParam<DiagonalCase> {};

TEST_P(Diagonal, IsFrom10To10000Millimetres) {
  auto valid = validate_display_override("a", GetParam().inches, std::nullopt);
  EXPECT_EQ(valid.has_value(), GetParam().valid);
  // Calling error() on a result that holds a value is undefined, so the message is read only for
  // refused sizes.
  if (!GetParam().valid) {
    EXPECT_EQ(valid.error().message, "display diagonal must be between 10 and 10000 millimetres");
  }
}

// Inches are multiplied by 25.4: 0.39 is 9.906 mm and too small, 0.3938 is 10.003 mm and fits,
// 393.7 is 9999.98 mm and fits, 393.8 is 10002.52 mm and too large. NaN compares false with
// everything, so a check that only looked for values below or above the limits would let it
// through.
INSTANTIATE_TEST_SUITE_P(Limits, Diagonal,
                         testing::Values(DiagonalCase{0.39, false}, DiagonalCase{0.3938, true},
                                         DiagonalCase{393.7, true}, DiagonalCase{393.8, false},
                                         DiagonalCase{std::nan(""), false},
                                         DiagonalCase{INFINITY, false}));

TEST(DisplayOverrideEntry, IdMustNotBeBlankAndAspectPartsMustBePositive) {
  EXPECT_EQ(validate_display_override(" \t", 27, std::nullopt).error().message,
            "display override id cannot be empty");
  DisplayOverrides overrides;
  EXPECT_EQ(overrides.set_display_override("a", 27, AspectRatio{16, 0}).error().message,
            "display override aspect ratio dimensions must be positive");
  // Validation comes before insertion, so a refused entry leaves nothing behind.
  EXPECT_TRUE(overrides.displays.empty());
}

TEST(DisplayOverrideEntry, SetKeepsTheListSortedAndTakesTheNewCase) {
  DisplayOverrides overrides;
  for (std::string_view id : {"B", "a", "C"})
    ASSERT_TRUE(overrides.set_display_override(id, 27, std::nullopt).has_value());
  EXPECT_EQ(ids(overrides), (std::vector<std::string>{"a", "B", "C"}));
  // Matches the stored B without regard to case, so that entry is replaced instead of a second one
  // being added, and its id takes the new spelling.
  ASSERT_TRUE(overrides.set_display_override("b", 30, AspectRatio{4, 3}).has_value());
  EXPECT_EQ(ids(overrides), (std::vector<std::string>{"a", "b", "C"}));
  EXPECT_EQ(overrides.displays[1], (DisplayOverride{"b", 30, AspectRatio{4, 3}}));
  ASSERT_TRUE(overrides.set_display_override("ab", 27, std::nullopt).has_value());
  EXPECT_EQ(ids(overrides), (std::vector<std::string>{"a", "ab", "b", "C"}));
  // Removal ignores case as well, and an unknown id is simply passed over.
  overrides.remove_display_override("AB");
  overrides.remove_display_override("none");
  EXPECT_EQ(ids(overrides), (std::vector<std::string>{"a", "b", "C"}));
}

// Unlike displays, rates are not sorted: setting one drops the entry with the same id and appends
// the new one. From a, b, setting A gives b, A.
TEST(DisplayRefreshOverride, SetMovesTheEntryToTheEndAndNoRateRemovesIt) {
  DisplayOverrides overrides;
  ASSERT_TRUE(overrides.set_refresh_override("a", 60000).has_value());
  ASSERT_TRUE(overrides.set_refresh_override("b", 50000).has_value());
  ASSERT_TRUE(overrides.set_refresh_override("A", 75000).has_value());
  EXPECT_EQ(overrides.refresh_rates,
            (std::vector<DisplayRefreshOverride>{{"b", 50000}, {"A", 75000}}));
  EXPECT_EQ(overrides.set_refresh_override("b", 999).error().message,
            "Refresh rate is outside the supported range");
  EXPECT_EQ(overrides.set_refresh_override("b", 1000001).error().message,
            "Refresh rate is outside the supported range");
  // No rate means removal, which succeeds even when the id has no entry.
  ASSERT_TRUE(overrides.set_refresh_override("B", std::nullopt).has_value());
  ASSERT_TRUE(overrides.set_refresh_override("none", std::nullopt).has_value());
  EXPECT_EQ(overrides.refresh_rates, (std::vector<DisplayRefreshOverride>{{"A", 75000}}));
}

TEST(DisplayOverridesFile, AFailedOrInvalidSaveKeepsThePreviousFile) {
  test::StoreFolder folder;
  DisplayOverrides overrides;
  ASSERT_TRUE(overrides.set_display_override("a", 27, std::nullopt).has_value());
  ASSERT_TRUE(save_display_overrides(folder.file(kFile), overrides).has_value());
  const std::string before = folder.get(kFile);
  DisplayOverrides invalid = overrides;
  // Writing to the list directly bypasses the checks in set_refresh_override, so save has to
  // validate the overrides again itself.
  invalid.refresh_rates.push_back({"", 60000});
  EXPECT_EQ(save_display_overrides(folder.file(kFile), invalid).error().message,
            "Invalid or duplicate display refresh override");
  ASSERT_TRUE(overrides.set_display_override("b", 27, std::nullopt).has_value());
  // Makes the Write step fail, after the temporary file has been created; the file list checked at
  // the end shows that the temporary was removed again.
  vorn::test::ReplaceFaultScope fault(platform::ReplaceStep::Write, platform::SystemError::os(28));
  EXPECT_TRUE(save_display_overrides(folder.file(kFile), overrides)
                  .error()
                  .message.starts_with("could not write temporary display overrides "));
  EXPECT_EQ(folder.get(kFile), before);
  EXPECT_EQ(folder.names(), std::string(kFile));
}

}  // namespace
}  // namespace vorn::config
