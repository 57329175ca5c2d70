/*
 * Loads, validates and writes profile stores and checks the outcome down to the bytes on disk. The
 * file tests work in a scratch folder of their own: they call load_profiles or write_profiles,
 * then compare the result, the file content and the folder listing, so stray files and unwanted
 * rewrites show up too. Refused stores are mostly built by the two text helpers and run through
 * one parameterised test that expects an exact message. The id tests need no files.
 */
#include "config/profile_store.h"

#include <gtest/gtest.h>

#include <ostream>

#include "config/app_config_json.h"
#include "platform/file_replace.h"
#include "store_fixture.h"
#include "support/replace_fault_scope.h"

namespace vorn::config {
namespace {

using test::StoreFolder;

// Compared byte for byte, so indentation, key order and the final newline are part of the expected
// format. Flags that are false do not appear. The outer version 1 belongs to the store and the
// inner version 2 to the configuration.
constexpr std::string_view kFreshStore =
    "{\n"
    "  \"version\": 1,\n"
    "  \"active_profile\": \"default\",\n"
    "  \"profiles\": [\n"
    "    {\n"
    "      \"id\": \"default\",\n"
    "      \"revision\": 1,\n"
    "      \"config\": {\n"
    "        \"version\": 2,\n"
    "        \"groups\": [\n"
    "          {\n"
    "            \"id\": 0,\n"
    "            \"route\": {\n"
    "              \"kind\": \"mirror\"\n"
    "            }\n"
    "          }\n"
    "        ],\n"
    "        \"selected_group_id\": 0\n"
    "      }\n"
    "    }\n"
    "  ]\n"
    "}\n";

// These 59 characters are counted in the column of the SecondDocument case, so a change of length
// here moves that 141.
constexpr std::string_view kConfig =
    R"({"version":2,"groups":[{"id":0,"route":{"kind":"mirror"}}]})";

// The revision is passed as text so that a case can insert -1 or 1.5. The id is inserted without
// escaping and must therefore hold no quotes or backslashes.
std::string profile(std::string_view id, std::string_view revision = "1") {
  return R"({"id":")" + std::string(id) + R"(","revision":)" + std::string(revision) +
         R"(,"config":)" + std::string(kConfig) + "}";
}

// The extra text must bring its own leading comma. With a one-letter active id, 33 characters come
// before it, so the key in ,"extra":1 ends at column 41, as the UnknownRootKey case expects.
std::string store(std::string_view active, std::string_view profiles, std::string_view extra = "") {
  return R"({"version":1,"active_profile":")" + std::string(active) + "\"" + std::string(extra) +
         R"(,"profiles":[)" + std::string(profiles) + "]}";
}

TEST(LoadProfiles, FirstLoadWritesTheFreshStoreAndTheNextReadsItUnchanged) {
  StoreFolder folder;
  auto first = load_profiles(folder.paths());
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ(folder.get("config-profiles-v1.json"), kFreshStore);
  // The listing holds the store alone, so the write left no temporary file behind.
  EXPECT_EQ(folder.names(), "config-profiles-v1.json");
  EXPECT_EQ(*first, new_profile_store(default_app_config()));

  // A hard link still names the same file afterwards only if the read replaced nothing.
  std::filesystem::create_hard_link(folder.file("config-profiles-v1.json"), folder.file("link"));
  auto second = load_profiles(folder.paths());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, *first);
  EXPECT_TRUE(
      std::filesystem::equivalent(folder.file("config-profiles-v1.json"), folder.file("link")));
  EXPECT_EQ(folder.get("config-profiles-v1.json"), kFreshStore);
}

TEST(WriteProfiles, FlagsAreWrittenOnlyWhenTrueBetweenActiveProfileAndProfiles) {
  StoreFolder folder;
  ConfigProfiles profiles = new_profile_store(default_app_config());
  profiles.auto_map_on_login = true;
  ASSERT_TRUE(write_profiles(folder.paths(), profiles).has_value());
  const std::string text = folder.get("config-profiles-v1.json");
  EXPECT_TRUE(
      text.starts_with("{\n  \"version\": 1,\n  \"active_profile\": \"default\",\n"
                       "  \"auto_map_on_login\": true,\n  \"profiles\": [\n"))
      << text;
  EXPECT_EQ(text.find("launch_intro_disabled"), std::string::npos);
  EXPECT_TRUE(text.ends_with("}\n") && !text.ends_with("\n\n"));
  // With the flags swapped, the text searched for runs from the active id over the one true flag
  // straight to profiles, so auto_map_on_login written out as false would break the match.
  profiles.launch_intro_disabled = true;
  profiles.auto_map_on_login = false;
  ASSERT_TRUE(write_profiles(folder.paths(), profiles).has_value());
  EXPECT_NE(folder.get("config-profiles-v1.json")
                .find("\"default\",\n  \"launch_intro_disabled\": true,\n  \"profiles\""),
            std::string::npos);
  // The key left out for auto_map_on_login has to come back as false for the two stores to be
  // equal.
  EXPECT_EQ(load_profiles(folder.paths()).value(), profiles);
}

struct StoreCase {
  std::string name;
  std::string text;
  std::string message;  // empty: loads; "{path}" stands for the store path's text
};

// PrintToStringParamName turns this output into the test name, so case names must be unique and
// made of letters, digits or underscores.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class LoadStoreFile : public testing::TestWithParam<StoreCase> {};

// The file is compared after accepted loads too, so a valid store with trailing blanks must not be
// tidied up by reading it.
TEST_P(LoadStoreFile, RefusesWithTheFirstFaultAndNeverRewritesTheFile) {
  const StoreCase& c = GetParam();
  StoreFolder folder;
  folder.put("config-profiles-v1.json", c.text);
  auto loaded = load_profiles(folder.paths());
  std::string message = c.message;
  // Faults in the JSON itself are reported with the store's path, which is known only once the
  // folder exists, so the table holds a marker of 6 characters instead. Broken store rules are
  // reported without the path and have no marker.
  if (auto at = message.find("{path}"); at != std::string::npos)
    message.replace(
        at, 6,
        folder.text("config-profiles-v1.json") + " is not a valid VORN config profile store: ");
  if (message.empty()) {
    EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  } else {
    // This has to be an ASSERT, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message, message);
  }
  EXPECT_EQ(folder.get("config-profiles-v1.json"), c.text);
  EXPECT_EQ(folder.names(), "config-profiles-v1.json");
}

// For a bad value the column is that of its last character: the revision starts at column 68, so
// -1 ends at 69 and 1.5 at 70. The plain store for profile a is 140 characters long, so a second
// document starts at 141. ShortRootArray has three values yet reports length 4: the fourth field,
// auto_map_on_login, may be absent, so the first one really missing is profiles at index 4.
// FourProfiles is one above the limit of 3.
INSTANTIATE_TEST_SUITE_P(
    Rules, LoadStoreFile,
    testing::Values(
        StoreCase{"ActiveInAnotherCase", store("Default", profile("default")), ""},
        StoreCase{"FlagsMissingReadAsFalse", store("a", profile("a")), ""},
        StoreCase{"TrailingBlanks", store("a", profile("a")) + " \n\t\r\n", ""},
        StoreCase{"Version2",
                  R"({"version":2,"active_profile":"a","profiles":[)" + profile("a") + "]}",
                  "unsupported config profiles version 2"},
        StoreCase{"NoProfiles", store("a", ""),
                  "config profiles must contain at least one profile"},
        StoreCase{
            "FourProfiles",
            store("a", profile("a") + "," + profile("b") + "," + profile("c") + "," + profile("d")),
            "config profiles may contain at most 3 profiles"},
        StoreCase{
            "BadActiveId", store("a b", profile("a")),
            "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens"},
        StoreCase{
            "BadProfileId", store("a", profile("a.b")),
            "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens"},
        StoreCase{"ZeroRevision", store("a", profile("a", "0")),
                  "config profile a has an invalid zero revision"},
        StoreCase{"DuplicateInAnotherCase", store("Work", profile("Work") + "," + profile("work")),
                  "config profile id work is duplicated"},
        StoreCase{"InvalidConfig",
                  store("a", R"({"id":"a","revision":1,"config":{"version":2,"groups":[]}})"),
                  "configuration must contain at least one mapping group"},
        StoreCase{"ActiveMissing", store("b", profile("a")),
                  "active config profile b does not exist"},
        StoreCase{"EmptyFile", "", "{path}EOF while parsing a value at line 1 column 0"},
        StoreCase{"NegativeRevision", store("a", profile("a", "-1")),
                  "{path}invalid value: integer `-1`, expected u64 at line 1 column 69"},
        StoreCase{"FractionalRevision", store("a", profile("a", "1.5")),
                  "{path}invalid type: floating point `1.5`, expected u64 at line 1 column 70"},
        StoreCase{"UnknownRootKey", store("a", profile("a"), R"(,"extra":1)"),
                  "{path}unknown field `extra`, expected one of `version`, `active_profile`, "
                  "`launch_intro_disabled`, `auto_map_on_login`, `profiles` at line 1 column 41"},
        StoreCase{
            "UnknownProfileKey",
            store("a",
                  R"({"id":"a","revision":1,"name":"x","config":)" + std::string(kConfig) + "}"),
            "{path}unknown field `name`, expected one of `id`, `revision`, `config` at line 1 "
            "column 75"},
        StoreCase{"NotAnObject", "[]",
                  "{path}invalid length 0, expected struct ConfigProfiles with 5 "
                  "elements at line 1 column 2"},
        StoreCase{
            "ShortRootArray", R"([1,"a",false])",
            "{path}invalid length 4, expected struct ConfigProfiles with 5 elements at line 1 "
            "column 13"},
        StoreCase{"RootString", R"("store")",
                  "{path}invalid type: string \"store\", expected struct ConfigProfiles at line 1 "
                  "column 7"},
        StoreCase{"SecondDocument", store("a", profile("a")) + "{}",
                  "{path}trailing characters at line 1 column 141"}),
    testing::PrintToStringParamName());

struct IdCase {
  std::string id;
  bool valid;
};

// The quotes keep an empty id and blanks visible in failure output.
void PrintTo(const IdCase& c, std::ostream* os) { *os << '"' << c.id << '"'; }

class ProfileId : public testing::TestWithParam<IdCase> {};

TEST_P(ProfileId, IsOneToThirtyTwoAsciiLettersDigitsUnderscoresOrHyphens) {
  auto valid = validate_profile_id(GetParam().id);
  EXPECT_EQ(valid.has_value(), GetParam().valid);
  if (!GetParam().valid) {
    EXPECT_EQ(valid.error().message,
              "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens");
  }
}

// Lengths 32 and 33 lie on either side of the limit, and the last id ends in a two-byte UTF-8
// letter, which is not ASCII. Some of these ids could not be part of a test name, so the cases run
// under numbers.
INSTANTIATE_TEST_SUITE_P(Rules, ProfileId,
                         testing::Values(IdCase{"default", true}, IdCase{"A-z_09", true},
                                         IdCase{std::string(32, 'x'), true},
                                         IdCase{std::string(33, 'x'), false}, IdCase{"", false},
                                         IdCase{"a b", false}, IdCase{"a.b", false},
                                         IdCase{"caf\xc3\xa9", false}));

TEST(ProfileIds, CompareIgnoringOnlyAsciiCase) {
  EXPECT_TRUE(profile_ids_equal("Work", "wORK"));
  EXPECT_FALSE(profile_ids_equal("work", "work-"));
  ConfigProfiles profiles = new_profile_store(default_app_config());
  profiles.profiles.push_back({"Work", 4, default_app_config()});
  ASSERT_NE(find_profile(profiles, "WORK"), nullptr);
  // The lookup ignores case, but the profile keeps the spelling it was stored with.
  EXPECT_EQ(find_profile(profiles, "WORK")->id, "Work");
  EXPECT_EQ(find_profile(profiles, "home"), nullptr);
}

TEST(LoadProfiles, AnInvalidLegacyFileStopsInitialisationAndCreatesNoStore) {
  StoreFolder folder;
  // The n could begin null, so the parser gives up only at the o, which is the column 2 in the
  // message.
  folder.put("config-v2.json", "not json");
  EXPECT_EQ(load_profiles(folder.paths()).error().message,
            "cannot initialize config profiles: " + folder.text("config-v2.json") +
                " is invalid and was left unchanged: expected ident at line 1 column 2");
  EXPECT_EQ(folder.names(), "config-v2.json");
  EXPECT_EQ(folder.get("config-v2.json"), "not json");
}

TEST(WriteProfiles, AnInvalidStoreTouchesNothingAndAFailedFlushKeepsThePreviousFile) {
  StoreFolder folder;
  // Puts the fresh store on disk, the content that both failed writes below must leave in place.
  ASSERT_TRUE(load_profiles(folder.paths()).has_value());
  ConfigProfiles profiles = new_profile_store(default_app_config());
  profiles.profiles[0].revision = 0;
  EXPECT_EQ(write_profiles(folder.paths(), profiles).error().message,
            "config profile default has an invalid zero revision");
  // The revision must be valid again, or validation would refuse the store before the injected
  // fault is reached. As 2 differs from the 1 on disk, a write that got through would show in the
  // file.
  profiles.profiles[0].revision = 2;
  vorn::test::ReplaceFaultScope fault(platform::ReplaceStep::Flush, platform::SystemError::os(5));
  EXPECT_TRUE(write_profiles(folder.paths(), profiles)
                  .error()
                  .message.starts_with("could not write temporary config profiles "));
  EXPECT_EQ(folder.get("config-profiles-v1.json"), kFreshStore);
  // The failed write must also have removed its temporary file.
  EXPECT_EQ(folder.names(), "config-profiles-v1.json");
}

}  // namespace
}  // namespace vorn::config
