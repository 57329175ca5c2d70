/*
 * Checks how settings from the two older config files are found, converted and reported. Each
 * file-based test fills a scratch folder, runs the migration with the v2 path first and the v1
 * path second, then compares the returned config, the notice and what is left on disk. Unusable
 * content gives the default config with a notice, while a failed read or write makes the migration
 * itself fail. A good v1 file is also written out as v2.
 */
#include "config/legacy_migration.h"

#include <gtest/gtest.h>

#include <ostream>

#include "config/app_config_json.h"
#include "config/geometry_json.h"
#include "json/reader.h"
#include "platform/file_replace.h"
#include "store_fixture.h"
#include "support/replace_fault_scope.h"

namespace vorn::config {
namespace {

constexpr std::string_view kGeometry =
    R"({"native_pixels":{"width":2560,"height":1440},"physical":{"diagonal_mm":685.8}})";

// Uses the same geometry on both sides. `extra` goes in just before the closing brace, so it must
// bring its own leading comma, as in `,"alignment":3`.
std::string sizing(std::string_view extra = "") {
  return R"({"reference":)" + std::string(kGeometry) + R"(,"target":)" + std::string(kGeometry) +
         std::string(extra) + "}";
}

class LegacyMigrationTest : public testing::Test {
 protected:
  std::expected<LegacyMigration, ConfigError> migrate() const {
    return migrate_legacy_config(folder_.file("config-v2.json"), folder_.file("config-v1.json"));
  }
  std::string notice(std::string_view file, std::string_view detail) const {
    return folder_.text(file) + " is invalid and was left unchanged: " + std::string(detail);
  }
  test::StoreFolder folder_;
};

TEST_F(LegacyMigrationTest, NoLegacyFileGivesTheDefaultAndCreatesNothing) {
  auto migrated = migrate();
  ASSERT_TRUE(migrated.has_value());
  EXPECT_EQ(migrated->app_config, default_app_config());
  EXPECT_EQ(migrated->notice, std::nullopt);
  // Not even the data folder may appear when there is nothing to migrate.
  EXPECT_FALSE(std::filesystem::exists(folder_.data()));
}

TEST_F(LegacyMigrationTest, AUsableV2FileIsTakenAndV1IsNotLookedAt) {
  AppConfig config = default_app_config();
  // The target makes this config differ from the default, so the comparison below cannot pass
  // through a fallback to the default.
  std::get<GroupRouteConfig::Mirror>(config.groups[0].route.value).target_id = "\\\\.\\DISPLAY1";
  folder_.put("config-v2.json", serialize_app_config(config));
  // Reading this text would give a notice, so the empty notice below shows that v1 was skipped.
  folder_.put("config-v1.json", "not json");
  auto migrated = migrate();
  ASSERT_TRUE(migrated.has_value());
  EXPECT_EQ(migrated->app_config, config);
  EXPECT_EQ(migrated->notice, std::nullopt);
  EXPECT_EQ(folder_.get("config-v1.json"), "not json");
  EXPECT_EQ(folder_.names(), "config-v1.json/config-v2.json");
}

struct UnusableCase {
  std::string name;
  std::string_view file;
  std::string text;
  std::string detail;  // after the path; starts with " is invalid..." or " uses ..."
};

// PrintToStringParamName builds the test name from this output, so `name` may hold only letters,
// digits and underscores and must differ from case to case.
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class UnusableLegacyFile : public LegacyMigrationTest,
                           public testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableLegacyFile, GivesTheDefaultWithANoticeAndIsLeftAlone) {
  const UnusableCase& c = GetParam();
  // Just one file is written, so the v1 cases also show that an absent v2 file leads on to v1.
  folder_.put(c.file, c.text);
  auto migrated = migrate();
  // Bad content is not an error: the caller still gets a config to work with, and the reason
  // travels in the notice.
  ASSERT_TRUE(migrated.has_value()) << migrated.error().message;
  EXPECT_EQ(migrated->app_config, default_app_config());
  EXPECT_EQ(migrated->notice, folder_.text(c.file) + c.detail);
  EXPECT_EQ(folder_.get(c.file), c.text);
  // The default is not saved either, so no v2 file turns up beside a bad v1 file.
  EXPECT_EQ(folder_.names(), std::string(c.file));
}

// The cases wrap this in std::string because a string_view cannot be joined to a literal with `+`.
constexpr std::string_view kInvalid = " is invalid and was left unchanged: ";

// V2Version3 and V2FailsValidation both have empty `groups`, yet the first reports its version:
// the version is judged before the content. Positions point at the last character read: in
// V2UnknownKey, two spaces and the six characters of `"mode"` end at column 8, and in V2NoVersion
// the closing brace is column 14. V1BlankReferenceDisplay uses a JSON escape for the ideographic
// space, so blank covers more than ASCII spaces.
INSTANTIATE_TEST_SUITE_P(
    Notices, UnusableLegacyFile,
    testing::Values(
        UnusableCase{"V2Version3", "config-v2.json", R"({"version": 3, "groups": []})",
                     " uses unsupported config version 3 and was left unchanged"},
        UnusableCase{"V2UnknownKey", "config-v2.json",
                     "{\n  \"version\": 2,\n  \"mode\": 1,\n  \"groups\": []\n}",
                     std::string(kInvalid) +
                         "unknown field `mode`, expected one of `version`, `groups`, "
                         "`selected_group_id` at line 3 column 8"},
        UnusableCase{"V2NotJson", "config-v2.json", "<config/>",
                     std::string(kInvalid) + "expected value at line 1 column 1"},
        UnusableCase{"V2NoVersion", "config-v2.json", R"({"groups": []})",
                     std::string(kInvalid) + "missing field `version` at line 1 column 14"},
        UnusableCase{
            "V2FailsValidation", "config-v2.json", R"({"version": 2, "groups": []})",
            std::string(kInvalid) + "configuration must contain at least one mapping group"},
        UnusableCase{"V1Version2", "config-v1.json", R"({"version": 2})",
                     " uses unsupported config version 2 and was left unchanged"},
        UnusableCase{"V1BlankTarget", "config-v1.json", R"({"version": 1, "target_id": " "})",
                     std::string(kInvalid) + "legacy target id cannot be empty"},
        UnusableCase{"V1BlankReferenceDisplay", "config-v1.json",
                     R"({"version": 1, "reference_source": {"display": "\u3000"}})",
                     std::string(kInvalid) + "legacy reference display id cannot be empty"},
        UnusableCase{"V1BadAlignment", "config-v1.json",
                     R"({"version": 1, "sizing": )" + sizing(R"(,"alignment":3)") + "}",
                     std::string(kInvalid) +
                         "legacy sizing parameters are invalid: alignment must be a power of two "
                         "between 1 and 256"},
        UnusableCase{"V1UnknownKey", "config-v1.json", R"({"version": 1, "mode": "mirror"})",
                     std::string(kInvalid) +
                         "unknown field `mode`, expected one of `version`, `target_id`, "
                         "`reference_source`, `sizing` at line 1 column 21"}),
    testing::PrintToStringParamName());

TEST_F(LegacyMigrationTest, AVersionOnlyV1FileBecomesTheDefaultWrittenAsV2) {
  folder_.put("config-v1.json", R"({"version": 1})");
  auto migrated = migrate();
  ASSERT_TRUE(migrated.has_value());
  EXPECT_EQ(migrated->app_config, default_app_config());
  EXPECT_EQ(migrated->notice, std::nullopt);
  // The file holds the serialized text plus one newline, which serialize_app_config does not add
  // itself.
  EXPECT_EQ(folder_.get("config-v2.json"), serialize_app_config(default_app_config()) + "\n");
  EXPECT_EQ(folder_.get("config-v1.json"), R"({"version": 1})");
}

TEST_F(LegacyMigrationTest, V1ValuesAreConvertedAsTheyWereRead) {
  // The JSON reader turns each `\\` of this raw string into one backslash, which matches the
  // ordinary literal expected below. The spaces around the id must survive, although an id made of
  // spaces alone is refused.
  folder_.put("config-v1.json", R"({"version": 1, "target_id": " \\.\\DISPLAY2 ",)"
                                R"( "reference_source": "manual", "sizing": null})");
  auto migrated = migrate();
  ASSERT_TRUE(migrated.has_value());
  EXPECT_EQ(migrated->notice, std::nullopt);
  ASSERT_EQ(migrated->app_config.groups.size(), 1u);
  const GroupConfig& group = migrated->app_config.groups[0];
  EXPECT_EQ(std::get<GroupRouteConfig::Mirror>(group.route.value).target_id, " \\.\\DISPLAY2 ");
  EXPECT_EQ(group.reference_source, ReferenceSource{ReferenceSource::Manual{}});
  EXPECT_EQ(group.manual_reference, std::nullopt);
  EXPECT_EQ(group.sizing, std::nullopt);
  EXPECT_EQ(migrated->app_config.selected_group_id, 0u);
  // Reading the written file back must give the same config as the call returned, or the next
  // start would see other settings.
  EXPECT_EQ(parse_app_config(folder_.get("config-v2.json")).value(), migrated->app_config);
}

TEST_F(LegacyMigrationTest, ConvertCopiesTargetReferenceAndSizing) {
  LegacyAppConfig legacy;
  legacy.version = 1;
  legacy.target_id = "T";
  legacy.reference_source = ReferenceSource{ReferenceSource::Display{"R"}};
  legacy.sizing = json::read_document<SizingRequest>(sizing()).value();
  const AppConfig config = convert_legacy_config(legacy);
  EXPECT_EQ(config.version, 2u);
  EXPECT_EQ(config.selected_group_id, 0u);
  ASSERT_EQ(config.groups.size(), 1u);
  EXPECT_EQ(config.groups[0].id, 0u);
  EXPECT_EQ(config.groups[0].reference_source, legacy.reference_source);
  EXPECT_EQ(config.groups[0].sizing, legacy.sizing);
  // Neither rendering nor sizing_strategy is among the v1 keys, so both keep their initial values.
  EXPECT_EQ(config.groups[0].rendering, RenderingOptions{});
  EXPECT_EQ(config.groups[0].sizing_strategy, std::nullopt);
}

TEST_F(LegacyMigrationTest, AFailedV2WriteFailsTheMigrationAndChangesNothing) {
  folder_.put("config-v1.json", R"({"version": 1})");
  const auto error = platform::SystemError::win32(5);
  // The named variable keeps the fault in force while migrate() runs; a temporary would be gone at
  // the semicolon.
  vorn::test::ReplaceFaultScope fault(platform::ReplaceStep::Swap, error);
  EXPECT_EQ(migrate().error().message,
            "could not migrate " + folder_.text("config-v1.json") + " to " +
                folder_.text("config-v2.json") + ": could not atomically replace " +
                folder_.text("config-v2.json") + ": " + error.to_display());
  // After the failed swap no v2 file and no temporary file remain, so the migration can be tried
  // again from v1.
  EXPECT_EQ(folder_.names(), "config-v1.json");
}

TEST_F(LegacyMigrationTest, AnUnreadableLegacyFileIsAFailure) {
  // A directory at the file's path exists but cannot be read as a file, which separates this
  // failure from a missing file.
  std::filesystem::create_directories(folder_.file("config-v2.json"));
  auto migrated = migrate();
  ASSERT_FALSE(migrated.has_value());
  EXPECT_TRUE(migrated.error().message.starts_with("could not read " +
                                                   folder_.text("config-v2.json") + ": "))
      << migrated.error().message;
}

}  // namespace
}  // namespace vorn::config
