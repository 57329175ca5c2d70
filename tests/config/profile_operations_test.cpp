/*
 * Checks the operations on stored config profiles, from loading and saving to renaming, importing
 * and removing. Each test runs them on a scratch folder and mostly reads the store file back,
 * since the returned value and the stored state must agree. Ids match without regard to case but
 * keep their stored spelling. Saving, renaming or resetting a profile raises its revision, and a
 * save must name the active id and the revision it was loaded at. mark() and unchanged() show
 * whether an operation wrote the file.
 */
#include "config/profile_operations.h"

#include <gtest/gtest.h>

#include <limits>

#include "store_fixture.h"

namespace vorn::config {
namespace {

// Shared by the operations that check an id's form; the tests try an empty id, one with a space
// and one of 33 characters.
constexpr std::string_view kIdMessage =
    "config profile id must contain 1-32 ASCII letters, digits, underscores, or hyphens";

// Differs from the default in its target alone, so a stored copy can be told apart from a default
// one.
AppConfig targeted(std::string_view target) {
  AppConfig config = default_app_config();
  config.groups[0].route.value = GroupRouteConfig::Mirror{std::string(target)};
  return config;
}

class ProfileOperations : public testing::Test {
 protected:
  ConfigPaths paths() const { return folder_.paths(); }
  // Parses the file afresh instead of relying on an operation's result. value() throws when the
  // store is not valid, which fails the test.
  ConfigProfiles store() const { return parse_profiles(folder_.get(kProfilesFileName)).value(); }
  // Profiles "default", then `more` (created inactive), "default" active.
  void make(std::initializer_list<std::string_view> more) {
    // Listing is enough to create the store with its `default` profile. A failing ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_TRUE(list_profiles(paths()).has_value());
    for (std::string_view id : more) ASSERT_TRUE(create_profile(paths(), id, false).has_value());
  }
  // Marks the store file; unchanged() tells whether it is still the same file with the same bytes.
  void mark() {
    // Clears the link of an earlier mark, since creating a link over an existing name fails.
    // Removing a name that does not exist is no error.
    std::filesystem::remove(folder_.file("mark"));
    // The link and the store path name one file. When an operation puts a new file at the store
    // path, the link still names the old one, so a rewrite shows even if the bytes are equal.
    std::filesystem::create_hard_link(folder_.file(kProfilesFileName), folder_.file("mark"));
    marked_ = folder_.get(kProfilesFileName);
  }
  bool unchanged() const {
    // A write in place would change the linked file too and keep the two equivalent, so the bytes
    // are compared as well.
    return std::filesystem::equivalent(folder_.file(kProfilesFileName), folder_.file("mark")) &&
           folder_.get(kProfilesFileName) == marked_;
  }

  test::StoreFolder folder_;
  std::string marked_;
};

TEST_F(ProfileOperations, SaveActiveNeedsTheRevisionThatWasLoaded) {
  auto loaded = load_active_profile(paths());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->id, "default");
  EXPECT_EQ(loaded->revision, 1u);
  auto saved = save_active_profile(paths(), {"default", 1}, targeted("\\\\.\\DISPLAY1"));
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(saved->revision, 2u);
  EXPECT_EQ(store().profiles[0].config, targeted("\\\\.\\DISPLAY1"));
  mark();
  // `DEFAULT` matches the active profile, so it is the stale revision that is refused, and the
  // message uses the stored spelling.
  EXPECT_EQ(save_active_profile(paths(), {"DEFAULT", 1}, default_app_config()).error().message,
            "config profile default changed from revision 1 to 2; reload before saving");
  AppConfig invalid = default_app_config();
  invalid.groups.clear();
  // Revision 2 is current, which leaves the empty group list as the reason for the refusal.
  EXPECT_EQ(save_active_profile(paths(), {"default", 2}, invalid).error().message,
            "configuration must contain at least one mapping group");
  EXPECT_TRUE(unchanged());
}

TEST_F(ProfileOperations, SaveActiveAfterAnotherActivationNamesBothIds) {
  make({"work"});
  ASSERT_TRUE(activate_profile(paths(), "work").has_value());
  // `work` is at revision 1 as well, so comparing revisions alone would let this save overwrite
  // the wrong profile.
  EXPECT_EQ(save_active_profile(paths(), {"default", 1}, default_app_config()).error().message,
            "active config profile changed from default to work; reload before saving");
}

TEST_F(ProfileOperations, SaveAsCopiesTheActiveConfiguration) {
  ASSERT_TRUE(save_active_profile(paths(), {"default", 1}, targeted("A")).has_value());
  mark();
  // Saving the active profile under its own id, in whatever case, has nothing to copy: the
  // revision stays at 2 and the file is not written.
  auto same = save_profile_as(paths(), "Default");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->id, "default");
  EXPECT_EQ(same->revision, 2u);
  EXPECT_TRUE(unchanged());

  auto added = save_profile_as(paths(), "Home");
  ASSERT_TRUE(added.has_value());
  // The copy starts its own count at revision 1 and does not become active.
  EXPECT_EQ(*added, (LoadedProfile{"Home", 1, targeted("A")}));
  EXPECT_EQ(store().active_profile, "default");
  // An existing profile is overwritten without asking: its revision goes from 1 to 2, and it keeps
  // the spelling `Home`.
  auto again = save_profile_as(paths(), "home");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->id, "Home");
  EXPECT_EQ(again->revision, 2u);

  ASSERT_TRUE(save_profile_as(paths(), "third").has_value());
  EXPECT_EQ(save_profile_as(paths(), "fourth").error().message,
            "cannot create config profile fourth; the 3-profile limit is reached");
  // The store is already full here, so the form of the id is checked before the limit.
  EXPECT_EQ(save_profile_as(paths(), "bad id").error().message, kIdMessage);
}

TEST_F(ProfileOperations, CreateAppendsACopyAndMayActivateIt) {
  auto work = create_profile(paths(), "Work", true);
  ASSERT_TRUE(work.has_value());
  EXPECT_EQ(*work, (ProfileChange{{"Work", 1, default_app_config()}, true}));
  EXPECT_EQ(store().active_profile, "Work");
  auto home = create_profile(paths(), "home", false);
  ASSERT_TRUE(home.has_value());
  EXPECT_FALSE(home->active);
  // Three profiles exist by now, yet the clash is reported rather than the limit. Ids that differ
  // only in case count as the same.
  EXPECT_EQ(create_profile(paths(), "WORK", false).error().message,
            "config profile WORK already exists");
  EXPECT_EQ(create_profile(paths(), "d", false).error().message,
            "cannot create config profile d; the 3-profile limit is reached");
  EXPECT_EQ(store().profiles.size(), 3u);
}

struct RemoveCase {
  std::string name;
  std::string active_before;
  std::string removed;
  std::string active_after;
  bool was_active;
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

class RemoveProfile : public ProfileOperations, public testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveProfile, MovesTheActiveProfileToTheOneBefore) {
  const RemoveCase& c = GetParam();
  make({"b", "c"});
  ASSERT_TRUE(activate_profile(paths(), c.active_before).has_value());
  auto removed = remove_profile(paths(), c.removed);
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  // The result describes the profile that is active afterwards, not the removed one.
  EXPECT_EQ(removed->profile.id, c.active_after);
  // In this result `active` tells whether the removed profile had been the active one.
  EXPECT_EQ(removed->active, c.was_active);
  EXPECT_EQ(store().active_profile, c.active_after);
  EXPECT_EQ(store().profiles.size(), 2u);
}

// The order is default, b, c. Removing the active b falls back to default, and removing the active
// c falls back to b. The first profile has none before it, so b, the next one, takes over.
// Removing b while c is active leaves c in place.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveProfile,
                         testing::Values(RemoveCase{"ActiveSecond", "b", "B", "default", true},
                                         RemoveCase{"ActiveFirst", "default", "default", "b", true},
                                         RemoveCase{"ActiveLast", "c", "c", "b", true},
                                         RemoveCase{"Inactive", "c", "b", "c", false}),
                         testing::PrintToStringParamName());

TEST_F(ProfileOperations, TheLastAndTheActiveProfileCannotBeDeleted) {
  ASSERT_TRUE(list_profiles(paths()).has_value());
  mark();
  EXPECT_EQ(remove_profile(paths(), "default").error().message,
            "cannot delete the last config profile");
  // remove_profile may take the active profile and move on to another, while delete_profile
  // refuses it.
  EXPECT_EQ(delete_profile(paths(), "DEFAULT").error().message,
            "cannot delete active config profile default");
  // An unknown id is reported as such even though only one profile is left.
  EXPECT_EQ(remove_profile(paths(), "gone").error().message, "config profile gone does not exist");
  EXPECT_EQ(delete_profile(paths(), "gone").error().message, "config profile gone does not exist");
  EXPECT_EQ(delete_profile(paths(), "").error().message, kIdMessage);
  EXPECT_TRUE(unchanged());
  make({"Work"});
  ASSERT_TRUE(delete_profile(paths(), "work").has_value());
  EXPECT_EQ(store().profiles.size(), 1u);
}

TEST_F(ProfileOperations, RenameKeepsCaseRulesAndMovesTheActiveId) {
  make({"other"});
  mark();
  // The old id matches in any case, and the new id equals the stored spelling exactly, so there is
  // nothing to write and the revision stays at 1.
  auto same = rename_profile(paths(), "DEFAULT", "default");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, (ProfileChange{{"default", 1, default_app_config()}, true}));
  EXPECT_TRUE(unchanged());

  // A change of case alone is a real rename: the profile does not clash with itself, its revision
  // goes to 2, and the stored active id follows.
  auto recased = rename_profile(paths(), "default", "Default");
  ASSERT_TRUE(recased.has_value());
  EXPECT_EQ(*recased, (ProfileChange{{"Default", 2, default_app_config()}, true}));
  EXPECT_EQ(store().active_profile, "Default");
  auto moved = rename_profile(paths(), "other", "work");
  ASSERT_TRUE(moved.has_value());
  EXPECT_FALSE(moved->active);
  EXPECT_EQ(rename_profile(paths(), "work", "DEFAULT").error().message,
            "config profile DEFAULT already exists");
  EXPECT_EQ(rename_profile(paths(), "nobody", "x").error().message,
            "config profile nobody does not exist");
  EXPECT_EQ(rename_profile(paths(), "work", "w o").error().message, kIdMessage);
}

TEST_F(ProfileOperations, ActivateAlwaysWritesAndKeepsRevisions) {
  make({"Work"});
  mark();
  auto active = activate_profile(paths(), "default");
  ASSERT_TRUE(active.has_value());
  // The profile was already active, but the store is still replaced by a new file.
  EXPECT_FALSE(std::filesystem::equivalent(folder_.file(kProfilesFileName), folder_.file("mark")));
  auto work = activate_profile(paths(), "WORK");
  ASSERT_TRUE(work.has_value());
  EXPECT_EQ(*work, (LoadedProfile{"Work", 1, default_app_config()}));
  EXPECT_EQ(store().active_profile, "Work");
  EXPECT_EQ(store().profiles[0].revision, 1u);
  EXPECT_EQ(activate_profile(paths(), "none").error().message,
            "config profile none does not exist");
}

TEST_F(ProfileOperations, ResetWithoutAStoreIgnoresTheLegacyFiles) {
  // This text could not be read as a config, so neither a failure nor a change to it may follow
  // from the reset.
  folder_.put("config-v2.json", "not a configuration");
  auto reset = reset_active_profile(paths());
  ASSERT_TRUE(reset.has_value()) << reset.error().message;
  // A new store starts at revision 1, and the reset counts as one change.
  EXPECT_EQ(*reset, (LoadedProfile{"default", 2, default_app_config()}));
  EXPECT_EQ(folder_.get("config-v2.json"), "not a configuration");
  ASSERT_TRUE(save_active_profile(paths(), {"default", 2}, targeted("A")).has_value());
  // The save raised the revision from 2 to 3, and this second reset raises it to 4. Resetting does
  // not start the count again.
  EXPECT_EQ(reset_active_profile(paths()).value(),
            (LoadedProfile{"default", 4, default_app_config()}));
}

TEST_F(ProfileOperations, ABrokenStoreMakesEveryOperationFailReset) {
  // Valid JSON without a version; the error is placed at the closing brace, column 2.
  folder_.put(kProfilesFileName, "{}");
  const std::string message = folder_.text(kProfilesFileName) +
                              " is not a valid VORN config profile store: missing field `version` "
                              "at line 1 column 2";
  // Even a reset refuses to replace a store it cannot read, so the user's file stays as it was.
  EXPECT_EQ(reset_active_profile(paths()).error().message, message);
  EXPECT_EQ(list_profiles(paths()).error().message, message);
  EXPECT_EQ(set_auto_map_on_login(paths(), true).error().message, message);
  EXPECT_EQ(folder_.get(kProfilesFileName), "{}");
}

TEST_F(ProfileOperations, ImportReplacesOnlyWhenAskedAndKeepsTheStoredCase) {
  make({"Work"});
  // The first flag allows replacing an existing profile, the second activates the imported one.
  EXPECT_EQ(import_profile(paths(), "work", targeted("A"), false, false).error().message,
            "config profile Work already exists; use --replace to overwrite it");
  auto replaced = import_profile(paths(), "work", targeted("A"), true, false);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(*replaced, (ProfileChange{{"Work", 2, targeted("A")}, false}));
  auto activated = import_profile(paths(), "new", targeted("B"), false, true);
  ASSERT_TRUE(activated.has_value());
  EXPECT_EQ(*activated, (ProfileChange{{"new", 1, targeted("B")}, true}));
  // Passing false for activation does not deactivate a profile that is already active.
  auto again = import_profile(paths(), "NEW", targeted("C"), true, false);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->active);  // it was active before the import
  EXPECT_EQ(import_profile(paths(), "four", targeted("D"), false, false).error().message,
            "cannot create config profile four; the 3-profile limit is reached");
  AppConfig invalid = default_app_config();
  invalid.version = 1;
  // The store is full at this point, so the config's version is checked before the profile limit.
  EXPECT_EQ(import_profile(paths(), "x", invalid, false, false).error().message,
            "refusing unsupported config version 1");
}

TEST_F(ProfileOperations, PreferencesAreStoredWithoutRevisionChanges) {
  ASSERT_TRUE(set_auto_map_on_login(paths(), true).has_value());
  ASSERT_TRUE(set_launch_intro_disabled(paths(), true).has_value());
  EXPECT_TRUE(store().auto_map_on_login);
  EXPECT_TRUE(store().launch_intro_disabled);
  mark();
  ASSERT_TRUE(set_auto_map_on_login(paths(), true).has_value());
  // Storing the value that is already set still replaces the file.
  EXPECT_FALSE(std::filesystem::equivalent(folder_.file(kProfilesFileName), folder_.file("mark")));
  ASSERT_TRUE(set_auto_map_on_login(paths(), false).has_value());
  EXPECT_FALSE(store().auto_map_on_login);
  EXPECT_EQ(store().profiles[0].revision, 1u);
}

TEST_F(ProfileOperations, SetTargetTurnsTheFirstGroupIntoAMirror) {
  AppConfig config = default_app_config();
  // The first group starts as a stream-only route, so setting a target has to change the kind of
  // route and not just fill in a field.
  StoredStreamScreenConfig screen{1920, 1080, std::nullopt, 60000, {16, 9}, Rotation::Deg0};
  config.groups[0].route.value = GroupRouteConfig::StreamOnly{screen};
  GroupConfig second;
  second.id = 1;
  second.route.value = GroupRouteConfig::Mirror{"\\\\.\\DISPLAY2"};
  config.groups.push_back(second);
  ASSERT_TRUE(save_active_profile(paths(), {"default", 1}, config).has_value());

  auto set = set_active_target(paths(), "\\\\.\\DISPLAY1");
  ASSERT_TRUE(set.has_value()) << set.error().message;
  // The save above brought the revision from 1 to 2, and setting the target brings it to 3.
  EXPECT_EQ(set->revision, 3u);
  EXPECT_EQ(std::get<GroupRouteConfig::Mirror>(set->config.groups[0].route.value).target_id,
            "\\\\.\\DISPLAY1");
  // The second group already mirrors to this display, and two groups may not share a target. The
  // refusal uses up no revision, so the clear below gives 4.
  EXPECT_EQ(set_active_target(paths(), "\\\\.\\DISPLAY2").error().message,
            "mirror target \\\\.\\DISPLAY2 belongs to more than one mapping group");
  auto cleared = clear_active_target(paths());
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->revision, 4u);
  // Clearing keeps the mirror route and empties its target; the group does not go back to
  // streaming.
  EXPECT_EQ(std::get<GroupRouteConfig::Mirror>(cleared->config.groups[0].route.value).target_id,
            std::nullopt);
  EXPECT_EQ(store().profiles[0].revision, 4u);
}

TEST_F(ProfileOperations, RevisionsStopAtTheLargestValue) {
  EXPECT_EQ(next_revision(41).value(), 42u);
  EXPECT_EQ(next_revision(std::numeric_limits<std::uint64_t>::max()).error().message,
            "config profile revision overflow");
  ConfigProfiles full = new_profile_store(default_app_config());
  // Written straight into the store, because no test could reach this number by saving.
  full.profiles[0].revision = std::numeric_limits<std::uint64_t>::max();
  ASSERT_TRUE(write_profiles(paths(), full).has_value());
  mark();
  // The reset fails before anything is written; a wrap to 0 would let an old revision pass as
  // current.
  EXPECT_EQ(reset_active_profile(paths()).error().message, "config profile revision overflow");
  EXPECT_TRUE(unchanged());
}

TEST_F(ProfileOperations, LoadProfileFindsIdsIgnoringCase) {
  make({"Work"});
  EXPECT_EQ(load_profile(paths(), "wORK").value().id, "Work");
  EXPECT_EQ(load_profile(paths(), "home").error().message, "config profile home does not exist");
  // 33 characters is one over the limit, so the form is refused before any lookup.
  EXPECT_EQ(load_profile(paths(), std::string(33, 'a')).error().message, kIdMessage);
}

}  // namespace
}  // namespace vorn::config
