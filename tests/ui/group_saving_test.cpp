/*
 * Tests saving the window's group drafts to the profile store and reloading them, with
 * command-line calls standing in for another process that changes the same store. A test first
 * loads a store, which fixes the profile id and revision the window believes in; a save succeeds
 * only while the store still agrees with both, and then moves the revision on. After a refusal, a
 * reload brings the two together again. Drafts, active group and revision live in shared state,
 * while results are read back from window texts, log records and the store file.
 */
#include "ui/group_saving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ui/draft_fixtures.h"
#include "ui/ui_layer_fixture.h"

namespace vorn::ui {
namespace {

namespace fs = std::filesystem;
namespace summaries = controller::summaries;

// Drives save and reload through the same window and context, and offers short ways to read the
// outcome. Tests call load_store first, since it also starts the controller.
class GroupSavingTest : public test::UiLayerFixture {
 protected:
  // The active profile gets the stream-only groups `ids` (the first save of a new store makes
  // revision 2), and the window loads it.
  void load_store(const std::vector<std::uint32_t>& ids) {
    store_active_groups(ids);
    // A test may call this twice to swap the stored groups; the controller is started only the
    // first time.
    if (!controller_) start({});
    // A failed ASSERT here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(reload_configuration(window(), context_));
  }
  std::string store_text() const {
    // Binary mode keeps the bytes as stored, so comparing two results shows any change to the
    // file. A file that cannot be opened reads as an empty string.
    std::ifstream in(local_.path() / "VORN" / "config-profiles-v1.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Returned by value, so a test can keep the result while the shared revision moves on.
  config::ProfileRevision revision() { return *Locked(*shared_.profile_revision); }
  bool save() {
    // `drafts` is a named local so that it lives through the whole call below; the active group is
    // fetched after it.
    const auto drafts = lock_group_drafts(shared_);
    return report_save_result(window(), context_, *drafts, *lock_active_group(shared_));
  }
  std::vector<std::uint32_t> draft_ids() {
    std::vector<std::uint32_t> ids;
    for (const GroupDraft& draft : *lock_group_drafts(shared_)) ids.push_back(draft.id);
    return ids;
  }
};

// The commands run in order after the window has loaded the store, and `error` is the message the
// save must then report.
struct RefusalCase {
  std::string_view name;
  std::vector<std::string> commands;
  std::string error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that is already a test; TestWithParam would
// bring in testing::Test a second time.
class RefusedSaveTest : public GroupSavingTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedSaveTest, ShowsTheStoresMessageAndKeepsTheEdits) {
  load_store({4});
  lock_group_drafts(shared_)->at(0).stream_width_text = "2560";
  for (const std::string& command : GetParam().commands) run_cli(command);
  // Taken after the commands, so the comparison at the end covers only what the refused save does.
  const std::string before = store_text();

  EXPECT_FALSE(save());
  const std::string& error = GetParam().error;
  EXPECT_EQ(window().get_notice_text(), "Couldn\u2019t save mapping groups: " + error);
  EXPECT_EQ(window().get_status_detail(), "Mapping group changes were not saved");
  EXPECT_EQ(window().get_geometry_error_text(), error);
  EXPECT_EQ(lock_group_drafts(shared_)->at(0).stream_width_text, "2560");
  // The window keeps the id and revision it loaded, even where the commands moved the store on.
  // Taking over the newer revision here would let the next save overwrite the other process's
  // change.
  EXPECT_EQ(revision().id, "default");
  EXPECT_EQ(revision().revision, 2u);
  EXPECT_EQ(store_text(), before);
  EXPECT_FALSE(window().get_profile_operation_pending());
}

// The first case changes the loaded profile itself, from revision 2 to 3. The second makes another
// profile active, and the message then names the profiles instead of revisions.
INSTANTIATE_TEST_SUITE_P(
    OtherProcess, RefusedSaveTest,
    testing::Values(
        RefusalCase{"NewRevision",
                    {"config clear-target"},
                    "config profile default changed from revision 2 to 3; reload before saving"},
        RefusalCase{"OtherActiveProfile",
                    {"config save work", "config activate work"},
                    "active config profile changed from default to work; reload before saving"}));

// The revision runs 2 on load, 3 after the save and 4 after the outside command. The save made
// against 3 is refused, the reload takes up 4, and the last save makes 5. The outside change shows
// in the draft, which keeps id 4 but is no longer stream-only.
TEST_F(GroupSavingTest, ASaveMovesTheRevisionAndAReloadBringsTheOtherProcessesChange) {
  load_store({4});
  EXPECT_TRUE(save());
  EXPECT_EQ(revision().revision, 3u);
  run_cli("config clear-target");
  EXPECT_FALSE(save());
  ASSERT_TRUE(reload_configuration(window(), context_));
  EXPECT_EQ(revision().revision, 4u);
  EXPECT_EQ(draft_ids(), std::vector<std::uint32_t>{4});
  EXPECT_FALSE(lock_group_drafts(shared_)->at(0).stream_only);
  EXPECT_TRUE(save());
  EXPECT_EQ(revision().revision, 5u);
}

TEST_F(GroupSavingTest, SavesAreRefusedWhileTheStoredConfigurationFailedToLoad) {
  load_store({4});
  // Only the flag is set; the store itself stays readable, which is why the reload further down
  // can succeed and clear both the flag and the error text.
  window().set_config_load_failed(true);
  const std::string before = store_text();
  EXPECT_FALSE(save());
  EXPECT_EQ(window().get_geometry_error_text(),
            "The saved configuration is invalid; reset or repair it before saving");
  EXPECT_EQ(store_text(), before);
  EXPECT_FALSE(window().get_profile_operation_pending());

  ASSERT_TRUE(reload_configuration(window(), context_));
  EXPECT_FALSE(window().get_config_load_failed());
  EXPECT_EQ(window().get_geometry_error_text(), "");
  EXPECT_TRUE(save());
  // The refused save used up no revision: 2 goes straight to 3.
  EXPECT_EQ(revision().revision, 3u);
}

TEST_F(GroupSavingTest, APendingIndicatorEndsOnlyWithTheLatestSave) {
  load_store({4});
  EXPECT_TRUE(save());
  EXPECT_TRUE(window().get_profile_operation_pending());
  timers_.advance(std::chrono::milliseconds(100));
  // The second save comes 100 ms after the first. Once 700 ms more have passed, 800 ms lie behind
  // the first save but only 700 behind the second, so the indicator must still be on; another 100
  // ms ends it.
  EXPECT_TRUE(save());
  // The first save's timer finds a newer save.
  timers_.advance(std::chrono::milliseconds(700));
  EXPECT_TRUE(window().get_profile_operation_pending());
  timers_.advance(std::chrono::milliseconds(100));
  EXPECT_FALSE(window().get_profile_operation_pending());

  EXPECT_TRUE(save());
  run_cli("config clear-target");
  // A refused save ends the indicator at once, although the successful save just before had
  // switched it on. The timer left over from that save must not change this later.
  EXPECT_FALSE(save());
  EXPECT_FALSE(window().get_profile_operation_pending());
  timers_.advance(std::chrono::seconds(1));
  EXPECT_FALSE(window().get_profile_operation_pending());
}

TEST_F(GroupSavingTest, AReloadKeepsTheLiveStatusOfTheGroupsThatStay) {
  load_store({1, 2});
  for (GroupDraft& draft : *lock_group_drafts(shared_)) {
    draft.ready = true;
    // The rate depends on the id, so 62 can only belong to group 2. Status copied by position
    // would give 61, since group 1 was first before the reload.
    draft.measured_frame_rate = 60 + draft.id;
    draft.instance_port = 47990;
    draft.in_error = true;
    draft.run_state = 2;
    draft.sunshine_id = "{id}";
  }
  load_store({2, 3});
  ASSERT_EQ(draft_ids(), (std::vector<std::uint32_t>{2, 3}));
  const GroupDraft kept = lock_group_drafts(shared_)->at(0);
  EXPECT_TRUE(kept.ready && kept.in_error);
  EXPECT_EQ(kept.measured_frame_rate, 62u);
  EXPECT_EQ(kept.instance_port, 47990);
  EXPECT_EQ(kept.run_state, 2);
  EXPECT_EQ(kept.sunshine_id, "{id}");
  // Group 3 was not there before the reload, so it starts with the default status and takes
  // nothing from group 1, which left.
  const GroupDraft fresh = lock_group_drafts(shared_)->at(1);
  EXPECT_FALSE(fresh.ready || fresh.in_error);
  EXPECT_EQ(fresh.measured_frame_rate, std::nullopt);
  EXPECT_EQ(fresh.run_state, 0);
  // The window shows the reloaded active group.
  EXPECT_EQ(window().get_frame_rate(), 62);
  EXPECT_EQ(window().get_group_count(), 2);
  EXPECT_EQ(window().get_profile_rows(), std::vector<std::string>{"default"});
  const auto reloads = capture_.records("config", "reload");
  ASSERT_FALSE(reloads.empty());
  // Each load_store writes the store once more, so the second one makes revision 3.
  EXPECT_EQ(reloads.back().message, "loaded profile=default revision=3");
  EXPECT_EQ(reloads.back().level, diagnostics::Level::Info);
}

TEST_F(GroupSavingTest, AnUnreadableStoreLeavesEverythingAsItWas) {
  load_store({4});
  fs::remove(local_.path() / "VORN" / "config-profiles-v1.json");
  // A directory under the store's name means the path still exists but cannot be read as a file.
  fs::create_directories(local_.path() / "VORN" / "config-profiles-v1.json");
  EXPECT_FALSE(reload_configuration(window(), context_));
  EXPECT_TRUE(window().get_notice_text().starts_with("Couldn\u2019t reload configuration: "))
      << window().get_notice_text();
  const auto failures = capture_.records("config", "reload");
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures.back().level, diagnostics::Level::Error);
  EXPECT_EQ(draft_ids(), std::vector<std::uint32_t>{4});
  EXPECT_EQ(revision().revision, 2u);
  // The notice is temporary and has cleared itself by now, while the drafts and the revision stay
  // as loaded.
  timers_.advance(std::chrono::seconds(12));
  EXPECT_EQ(window().get_notice_text(), "");
}

TEST_F(GroupSavingTest, AReloadSignalDuringMappingWaitsForTheFirstIdleState) {
  load_store({1, 2});
  int starts = 0;
  window().on_start_mapping([&] { ++starts; });
  deliver({summaries::mapping_active()});
  run_cli("config reset");
  // Each signal during mapping is logged as deferred, but the two together lead to a single reload
  // later.
  reload_config_on_ui(context_);
  reload_config_on_ui(context_);
  const auto deferred = capture_.records("config", "reload-deferred");
  ASSERT_EQ(deferred.size(), 2u);
  EXPECT_EQ(deferred[0].message, "config reload deferred until the active mapping stops");
  EXPECT_EQ(deferred[0].level, diagnostics::Level::Info);
  EXPECT_EQ(draft_ids(), (std::vector<std::uint32_t>{1, 2}));

  deliver({summaries::stopping()});
  EXPECT_EQ(draft_ids(), (std::vector<std::uint32_t>{1, 2}));
  // Counted after the stopping state, which is not idle yet and must not reload. The first idle
  // state then adds exactly one reload, and the second adds none because the deferred request has
  // been used up.
  const std::size_t reloads = capture_.records("config", "reload").size();
  deliver({summaries::choose_a_display()});
  EXPECT_EQ(draft_ids(), std::vector<std::uint32_t>{0});
  deliver({summaries::choose_a_display()});
  EXPECT_EQ(capture_.records("config", "reload").size(), reloads + 1);
  // A reload signal never starts mapping.
  EXPECT_EQ(starts, 0);
}

TEST_F(GroupSavingTest, AReloadSignalOffTheUiThreadDoesNothing) {
  load_store({1});
  run_cli("config reset");
  // Joined before the check, so the call has fully returned. Repeating it on the test's own thread
  // loads group 0, which shows that there was a change to pick up and that only the thread made
  // the difference.
  std::thread([&] { reload_config_on_ui(context_); }).join();
  EXPECT_EQ(draft_ids(), std::vector<std::uint32_t>{1});
  reload_config_on_ui(context_);
  EXPECT_EQ(draft_ids(), std::vector<std::uint32_t>{0});
}

}  // namespace
}  // namespace vorn::ui
