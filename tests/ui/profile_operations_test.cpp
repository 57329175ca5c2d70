/*
 * Checks what creating, switching, deleting and renaming a config profile does to the store, the
 * window and a running mapping. The fixture fills the store through CLI commands and loads it into
 * the window; a test then starts an operation, pumps the UI thread until the result arrives, and
 * reads back the window texts, the draft ids and the recorded profile revision. Draft ids show
 * which profile is loaded: the active one holds groups 1 and 2, while "work" and a reset profile
 * hold group 0. Time moves only through the fixture's manual timers, and mapping state only
 * through delivered controller summaries, so the steps between a stop, a reload and a restart can
 * be checked one at a time. Loading the store has to come first, because the drafts and the
 * revision come from it.
 */
#include "ui/handlers/profile_operations.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "config/config_paths.h"
#include "config/profile_operations.h"
#include "controller/ui_requests.h"
#include "ui/group_saving.h"
#include "ui/ui_layer_fixture.h"

namespace vorn::ui {
namespace {

namespace summaries = controller::summaries;

class ProfileOperationsTest : public test::UiLayerFixture {
 protected:
  // The store as `commands` leave it, the active profile with groups 1 and 2 (its revision
  // then is 2), loaded into the window.
  void load_store(const std::vector<std::string>& commands = {}) {
    // The commands run before the groups are stored, so groups 1 and 2 go to whichever profile the
    // last command left active. With kTwoProfiles that is "default", and "work" keeps group 0.
    run_cli("config list");
    for (const std::string& command : commands) run_cli(command);
    store_active_groups({1, 2});
    start({});
    ASSERT_TRUE(reload_configuration(window(), context_));
  }
  // Runs the operation and waits for its result on the UI thread: a success arms the
  // indicator's timer, a failure ends the indicator at once.
  void operate(ProfileOperation operation) {
    // Taken before the spawn, because a success is recognised by one more pending timer than this.
    // A timer already waiting from an earlier step would otherwise look like the result.
    const std::size_t timers_before = timers_.pending();
    spawn_profile_operation(context_, link(), std::move(operation));
    ASSERT_TRUE(window().get_profile_operation_pending());
    ASSERT_TRUE(run_until([&] {
      return timers_.pending() > timers_before || !window().get_profile_operation_pending();
    }));
  }
  // Returns a copy made under the lock. This is the id and revision that the window believes it
  // has loaded, which can differ from what the store holds.
  config::ProfileRevision revision() { return *Locked(*shared_.profile_revision); }
  std::vector<std::uint32_t> draft_ids() {
    std::vector<std::uint32_t> ids;
    for (const GroupDraft& draft : *lock_group_drafts(shared_)) ids.push_back(draft.id);
    return ids;
  }
  // Both locks stay held for the whole call: the drafts through the local, the active group
  // through a temporary that lives until the return statement ends.
  bool save() {
    const auto drafts = lock_group_drafts(shared_);
    return report_save_result(window(), context_, *drafts, *lock_active_group(shared_));
  }
  // Waiting for zero requests demands none, so an empty list is a proper result and lets a test
  // assert that nothing was sent.
  std::vector<std::string> requests() {
    std::vector<std::string> names;
    for (const ReceivedRequest& request : test_controller_.wait_for(0))
      names.push_back(request.request);
    return names;
  }
};

// Besides "default", the profile "work" with the default configuration: group 0 alone.
const std::vector<std::string> kTwoProfiles = {"config save work", "config activate work",
                                               "config reset", "config activate default"};

// One operation with the window state it must leave. The rows and the active name are checked for
// failures too, where they have to equal the state before the operation.
struct OperationCase {
  std::string_view name;
  std::vector<std::string> commands;
  ProfileOperation operation;
  std::string notice;  // empty: it succeeds
  std::vector<std::string> rows;
  std::string active_name;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct. It has to stay in the namespace of the type.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class OperationTextsTest : public ProfileOperationsTest,
                           public testing::WithParamInterface<OperationCase> {};

// A success and a failure end differently. A success clears the notice and keeps the operation
// pending for 800 ms; a failure ends it at once and leaves one warning whose text is also the tail
// of the notice.
TEST_P(OperationTextsTest, ShowTheRowsOrWhatWentWrong) {
  const OperationCase& c = GetParam();
  load_store(c.commands);
  // A text that no case expects, so the comparison below proves that the operation replaced the
  // notice, also when it replaced it with an empty one.
  window().set_notice_text("before");
  operate(c.operation);
  EXPECT_EQ(window().get_notice_text(), c.notice);
  EXPECT_EQ(window().get_profile_rows(), c.rows);
  EXPECT_EQ(window().get_active_profile_name(), c.active_name);
  if (c.notice.empty()) {
    EXPECT_TRUE(window().get_profile_operation_pending());
    timers_.advance(std::chrono::milliseconds(800));
    EXPECT_FALSE(window().get_profile_operation_pending());
    return;
  }
  EXPECT_FALSE(window().get_profile_operation_pending());
  // Indexed by the alternative the variant holds, so the order here must follow the order of the
  // alternatives in ProfileOperation: create, switch, delete, rename. Reordering either one alone
  // makes the failing cases look up the wrong log records.
  static constexpr std::string_view kStages[] = {"create profile", "switch profile",
                                                 "delete profile", "rename profile"};
  const auto warnings = capture_.records("config", kStages[c.operation.index()]);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, diagnostics::Level::Warn);
  EXPECT_EQ(
      "Couldn\u2019t " + std::string(kStages[c.operation.index()]) + ": " + warnings[0].message,
      c.notice);
}

// The limit case starts with "default", "a" and "b", which already makes three profiles, so "c" is
// refused. Renaming "work" to "DEFAULT" collides with "default", which shows that names are
// compared without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Store, OperationTextsTest,
    testing::Values(
        OperationCase{"Create", {}, CreateProfile{"work"}, "", {"default", "work"}, "work"},
        OperationCase{"CreateBeyondTheLimit",
                      {"config save a", "config save b"},
                      CreateProfile{"c"},
                      "Couldn\u2019t create profile: cannot create config profile c; the "
                      "3-profile limit is reached",
                      {"default", "a", "b"},
                      "default"},
        OperationCase{
            "Switch", kTwoProfiles, SwitchProfile{"work"}, "", {"default", "work"}, "work"},
        OperationCase{"SwitchToAMissingProfile",
                      {},
                      SwitchProfile{"nope"},
                      "Couldn\u2019t switch profile: config profile nope does not exist",
                      {"default"},
                      "default"},
        OperationCase{"DeleteAnInactiveProfile",
                      kTwoProfiles,
                      DeleteProfile{"work"},
                      "",
                      {"default"},
                      "default"},
        OperationCase{"DeleteTheLastProfile",
                      {},
                      DeleteProfile{"default"},
                      "Couldn\u2019t delete profile: cannot delete the last config profile",
                      {"default"},
                      "default"},
        OperationCase{"Rename",
                      kTwoProfiles,
                      RenameProfile{"work", "play"},
                      "",
                      {"default", "play"},
                      "default"},
        OperationCase{"RenameOntoAnother",
                      kTwoProfiles,
                      RenameProfile{"work", "DEFAULT"},
                      "Couldn\u2019t rename profile: config profile DEFAULT already exists",
                      {"default", "work"},
                      "default"}));

// A new profile starts at revision 1 and becomes the recorded one, so the next save is checked
// against 1 and moves it to 2. If the old profile's revision were kept, that save would be
// compared with the wrong profile.
TEST_F(ProfileOperationsTest, ACreatedProfileIsTheOneTheNextSaveIsCheckedAgainst) {
  load_store(kTwoProfiles);
  run_cli("config delete work");
  operate(CreateProfile{"work"});
  EXPECT_EQ(revision().id, "work");
  EXPECT_EQ(revision().revision, 1u);
  // A copy of the groups being edited: nothing is reloaded.
  EXPECT_EQ(draft_ids(), (std::vector<std::uint32_t>{1, 2}));
  timers_.advance(std::chrono::milliseconds(800));
  EXPECT_TRUE(save());
  EXPECT_EQ(revision().revision, 2u);
}

// The write generation counts accepted operations, so an unchanged value proves that a request was
// dropped. A dropped request must also leave the notice alone, while an accepted one clears it
// right away, before its result is known.
TEST_F(ProfileOperationsTest, NothingStartsWhileASaveOrAnOperationIsPending) {
  load_store(kTwoProfiles);
  ASSERT_TRUE(save());
  window().set_notice_text("kept");
  const std::uint64_t generation = profile_write_generation().load();
  // One millisecond short of the 800 ms that a save stays pending, so the request below must still
  // be refused.
  timers_.advance(std::chrono::milliseconds(799));
  spawn_profile_operation(context_, link(), SwitchProfile{"work"});
  EXPECT_EQ(profile_write_generation().load(), generation);
  EXPECT_EQ(window().get_notice_text(), "kept");

  // Completes the 800 ms. The same request is now accepted and raises the generation by exactly
  // one.
  timers_.advance(std::chrono::milliseconds(1));
  spawn_profile_operation(context_, link(), SwitchProfile{"work"});
  EXPECT_EQ(profile_write_generation().load(), generation + 1);
  EXPECT_EQ(window().get_notice_text(), "");
  // The second request while the first runs.
  spawn_profile_operation(context_, link(), DeleteProfile{"work"});
  EXPECT_EQ(profile_write_generation().load(), generation + 1);
  // Pumps until the switch reports success. "work" is then active, so the dropped delete did not
  // remove it.
  ASSERT_TRUE(run_until([&] { return timers_.pending() > 0; }));
  EXPECT_EQ(window().get_active_profile_name(), "work");
}

// Without a mapping there is nothing to stop, so the drafts change to those of "work" at once, no
// request reaches the controller and no start is asked for.
TEST_F(ProfileOperationsTest, ASwitchWhileIdleOnlyReloads) {
  load_store(kTwoProfiles);
  int starts = 0;
  window().on_start_mapping([&] { ++starts; });
  operate(SwitchProfile{"work"});
  EXPECT_EQ(draft_ids(), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(revision().id, "work");
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(requests(), std::vector<std::string>{});
}

// `running` is the controller summary delivered before the operation, that is, the state in which
// the active profile changes.
struct ChangeCase {
  std::string_view name;
  ProfileOperation operation;
  controller::ControllerStatus::Summary running;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ActiveChangeTest : public ProfileOperationsTest,
                         public testing::WithParamInterface<ChangeCase> {};

// Changing the active profile under a mapping goes in steps: cancel a startup, send Stop, wait for
// an idle summary, reload, start once. Until that idle summary the drafts stay those of the old
// profile, because the controller still works with them.
TEST_P(ActiveChangeTest, StopsMappingReloadsWhenIdleAndStartsAgain) {
  load_store(kTwoProfiles);
  int starts = 0;
  window().on_start_mapping([&] { ++starts; });
  deliver({GetParam().running});
  const ControllerLink handlers = link();
  // Registered as a start in progress would be, and held until the end of the test, so the
  // operation has something to cancel and the flag can be read afterwards.
  const auto startup =
      controller::register_startup_cancellation(*handlers.registry, *handlers.shutdown_flag);
  operate(GetParam().operation);
  EXPECT_TRUE(startup->cancelled.load());
  const auto received = test_controller_.wait_for(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].request, "Stop");
  EXPECT_EQ(draft_ids(), (std::vector<std::uint32_t>{1, 2}));

  // Stopping is not yet idle, so neither the reload nor the start may happen here.
  deliver({summaries::stopping()});
  EXPECT_EQ(draft_ids(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(starts, 0);
  deliver({summaries::choose_a_display()});
  EXPECT_EQ(draft_ids(), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(revision().id, "work");
  EXPECT_EQ(starts, 1);
  // The wish to start again is used up by the first idle summary. A repeated one must not start
  // mapping a second time.
  deliver({summaries::choose_a_display()});
  EXPECT_EQ(starts, 1);
}

// Deleting the active "default" leaves "work" as the active profile, so this case ends in the same
// state as the two switches.
INSTANTIATE_TEST_SUITE_P(Operations, ActiveChangeTest,
                         testing::Values(ChangeCase{"SwitchWhileRunning", SwitchProfile{"work"},
                                                    summaries::mapping_active()},
                                         ChangeCase{"SwitchWhileStarting", SwitchProfile{"work"},
                                                    summaries::start_begins()},
                                         ChangeCase{"DeleteTheActiveWhileRunning",
                                                    DeleteProfile{"default"},
                                                    summaries::mapping_active()}));

// The restart depends on the reload. If mapping started anyway, it would run with the old drafts
// although another profile is active in the store.
TEST_F(ProfileOperationsTest, AFailedReloadAfterTheStopLeavesMappingStopped) {
  load_store(kTwoProfiles);
  int starts = 0;
  window().on_start_mapping([&] { ++starts; });
  deliver({summaries::mapping_active()});
  operate(SwitchProfile{"work"});
  // A directory takes the place of the store file, so reading it fails. The file has to go first,
  // since a directory cannot be created over it, and only after the operation has written the
  // store.
  std::filesystem::remove(local_.path() / "VORN" / "config-profiles-v1.json");
  std::filesystem::create_directories(local_.path() / "VORN" / "config-profiles-v1.json");
  deliver({summaries::choose_a_display()});
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(window().get_notice_text().starts_with("Couldn\u2019t reload configuration: "));
}

// `after` is the revision the window must have recorded, and `reloaded` tells whether the drafts
// were read again from the store.
struct RenameCase {
  std::string_view name;
  std::vector<std::string> between;  // what another process does after the load
  RenameProfile rename;
  config::ProfileRevision after;
  bool reloaded;
  bool next_save_succeeds = true;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class RenameActiveTest : public ProfileOperationsTest,
                         public testing::WithParamInterface<RenameCase> {};

// The window holds revision 2. A rename with nobody in between yields 3, directly after 2, so the
// new id is adopted and the drafts stay. With a "config reset" in between the store is already at
// 3 and the rename yields 4; the gap shows a foreign save, so the drafts are reloaded. Renaming to
// the same id leaves the recorded revision at 2, and a save made in between then makes the
// window's next save fail.
TEST_P(RenameActiveTest, AdoptsTheNewIdOnlyWhenNobodySavedInBetween) {
  const RenameCase& c = GetParam();
  load_store(kTwoProfiles);
  ASSERT_EQ(revision().revision, 2u);
  for (const std::string& command : c.between) run_cli(command);
  operate(c.rename);
  EXPECT_EQ(revision().id, c.after.id);
  EXPECT_EQ(revision().revision, c.after.revision);
  const std::vector<std::uint32_t> ids =
      c.reloaded ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{1, 2};
  EXPECT_EQ(draft_ids(), ids);
  timers_.advance(std::chrono::milliseconds(800));
  EXPECT_EQ(save(), c.next_save_succeeds);
}

// "config reset" gives the active profile group 0 and the next revision.
INSTANTIATE_TEST_SUITE_P(
    Store, RenameActiveTest,
    testing::Values(RenameCase{"NobodyInBetween", {}, {"default", "main"}, {"main", 3}, false},
                    RenameCase{
                        "SavedInBetween", {"config reset"}, {"default", "main"}, {"main", 4}, true},
                    RenameCase{"SameId", {}, {"default", "default"}, {"default", 2}, false},
                    // Even when another process saved once in between, whose save the next
                    // save of the window must not overwrite.
                    RenameCase{"SameIdAfterASave",
                               {"config clear-target"},
                               {"default", "default"},
                               {"default", 2},
                               false,
                               false},
                    RenameCase{"AnotherProfile", {}, {"work", "play"}, {"default", 2}, false}));

// Unlike a switch, a rename sends no Stop. The reload made necessary by the foreign save waits
// until mapping ends for its own reasons, and no restart follows, because the operation did not
// stop anything.
TEST_F(ProfileOperationsTest, ARenameNeedingAReloadWaitsForMappingToStop) {
  load_store(kTwoProfiles);
  int starts = 0;
  window().on_start_mapping([&] { ++starts; });
  deliver({summaries::mapping_active()});
  run_cli("config reset");
  operate(RenameProfile{"default", "main"});
  EXPECT_EQ(requests(), std::vector<std::string>{});
  EXPECT_EQ(draft_ids(), (std::vector<std::uint32_t>{1, 2}));
  deliver({summaries::choose_a_display()});
  EXPECT_EQ(draft_ids(), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(revision().id, "main");
  EXPECT_EQ(starts, 0);
}

// While it lives, no thread of the process can start: each would ask for a stack larger than
// the address space.
class ThreadsCannotStart {
 public:
  // Changes the process-wide default attributes, which threads created without explicit attributes
  // use. The old defaults are read first so that the destructor can put them back. The stack size
  // of 2^50 bytes is 1 PiB. The local attributes may be destroyed right away, because the call
  // that sets the defaults copies their values.
  ThreadsCannotStart() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t{1} << 50);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~ThreadsCannotStart() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  // A copy would restore the defaults and destroy the saved attributes a second time.
  ThreadsCannotStart(const ThreadsCannotStart&) = delete;
  ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;

 private:
  pthread_attr_t saved_;
};

// The thread fails to start inside the call itself, so the checks follow without pumping the UI
// thread. The failure must undo the pending state, arm no timer and show the text for EAGAIN, the
// error pthread_create gives when resources are lacking.
TEST_F(ProfileOperationsTest, AWorkerThatCannotStartFailsTheOperation) {
  load_store(kTwoProfiles);
  const std::size_t timers_before = timers_.pending();
  {
    // The inner block restores the defaults before the second operation, which needs a real
    // thread.
    const ThreadsCannotStart no_threads;
    spawn_profile_operation(context_, link(), SwitchProfile{"work"});
  }
  EXPECT_FALSE(window().get_profile_operation_pending());
  EXPECT_EQ(timers_.pending(), timers_before);
  EXPECT_EQ(window().get_notice_text(), "Couldn\u2019t switch profile: failed to spawn thread: " +
                                            std::string(std::strerror(EAGAIN)));
  EXPECT_EQ(window().get_active_profile_name(), "default");
  // Nothing is left pending: the next request runs.
  operate(SwitchProfile{"work"});
  EXPECT_EQ(window().get_active_profile_name(), "work");
}

}  // namespace
}  // namespace vorn::ui
