/*
 * Feeds controller status messages to the UI and checks what they leave in the window, the group
 * drafts and the tray host. A test starts the fixture with drafts, sends messages through deliver,
 * and reads the three places back; time moves only when timers_ is advanced. Drafts and tray state
 * are shared and read under their locks. Messages about a group name it by id, and the window
 * shows the active group, which is chosen by index, so many tests use ids that differ from the
 * positions.
 */
#include "ui/status_application.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <ostream>
#include <string>
#include <vector>

#include "tray_host/tray_icon.h"
#include "ui/draft_fixtures.h"
#include "ui/group_saving.h"
#include "ui/status_rules.h"
#include "ui/ui_layer_fixture.h"

namespace vorn::ui {
namespace {

using controller::ControllerStatus;
using quick_access::QuickAccessPage;
namespace summaries = controller::summaries;

// A notice lives 12 seconds: 11999 ms leaves it standing and the 1 ms of kMoment completes the
// 12000.
constexpr auto kJustBefore = std::chrono::milliseconds(11999);
constexpr auto kMoment = std::chrono::milliseconds(1);
// 38 characters: 36 for the identifier and two braces. The mixed case is deliberate, since the
// ready cases accept both cases of hex digit.
const std::string kBraced = "{0123abcd-ABCD-ef01-2345-6789abcdef01}";

// Adds starting from a list of drafts and reading shared state to the common UI fixture. The
// readers return copies, so no lock is held while a test compares values or delivers the next
// message.
class StatusApplicationTest : public test::UiLayerFixture {
 protected:
  void start_with(std::vector<GroupDraft> drafts, std::size_t active = 0) {
    UiSharedStart start;
    start.group_drafts = std::move(drafts);
    start.active_group = active;
    // The qualified name is needed because the local variable start hides the inherited function.
    UiLayerFixture::start(std::move(start));
  }
  // A snapshot: call it again after each deliver, as an earlier copy does not follow later
  // changes.
  std::vector<GroupDraft> drafts() { return *lock_group_drafts(shared_); }
  std::string tray_text() {
    const std::lock_guard lock(shared_.tray_host->mutex);
    return shared_.tray_host->status_text;
  }
  std::uint64_t tray_word() {
    const std::lock_guard lock(shared_.tray_host->mutex);
    return shared_.tray_host->meter_word;
  }
};

struct StateCase {
  std::string_view name;
  ControllerStatus::Summary summary;
  std::string title;
  std::string detail;
  // Empty means the state reports no failure. The test then also expects the earlier error text to
  // stay and the draft and frame rate error flags to be down.
  std::string notice;
  bool running;
  bool busy;
  bool error;
  bool shows_window;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class StateTest : public StatusApplicationTest, public testing::WithParamInterface<StateCase> {};

TEST_P(StateTest, SetsTheStatusLineTheFlagsAndTheTooltip) {
  const StateCase& c = GetParam();
  start_with({test::mirror_draft(0, "a")});
  // Seeded so that a state without a notice can be seen to leave the last error alone, while one
  // with a notice replaces it.
  window().set_last_error_text("earlier");
  deliver({c.summary});
  EXPECT_EQ(window().get_status_title(), c.title);
  EXPECT_EQ(window().get_status_detail(), c.detail);
  EXPECT_EQ(window().get_notice_text(), c.notice);
  EXPECT_EQ(window().get_last_error_text(), c.notice.empty() ? "earlier" : c.notice);
  EXPECT_EQ(window().get_mapping_running(), c.running);
  EXPECT_EQ(window().get_mapping_busy(), c.busy);
  EXPECT_EQ(window().get_mapping_error(), c.error);
  // The draft's error follows the notice, not the mapping error flag: StartFailed marks the draft
  // although get_mapping_error stays false.
  EXPECT_EQ(drafts()[0].in_error, !c.notice.empty());
  EXPECT_EQ(window().get_frame_rate_error(), !c.notice.empty());
  EXPECT_EQ(window().window().isVisible(), c.shows_window);
  EXPECT_EQ(tray_text(), c.title);
}

// Running and busy are independent, and Stopping sets both because the mapping is still up while
// it is taken down. Of these states only RestartFailed raises the mapping error, and only
// Reconnecting brings up the window.
INSTANTIATE_TEST_SUITE_P(
    Summaries, StateTest,
    testing::Values(StateCase{"Running", summaries::mapping_active(), "Running",
                              "Mapping is active", "", true, false, false, false},
                    StateCase{"Starting", summaries::start_begins(), "Starting",
                              "Creating virtual display\u2026", "", false, true, false, false},
                    StateCase{"Stopping", summaries::stopping(), "Stopping",
                              "Restoring windows and display topology\u2026", "", true, true, false,
                              false},
                    StateCase{"StartFailed", summaries::start_failed("no adapter"), "Stopped",
                              "Couldn\u2019t start mapping", "no adapter", false, false, false,
                              false},
                    StateCase{"RestartFailed", summaries::restart_failed("lost"), "Stopped",
                              "Manual restart failed", "lost", false, false, true, false},
                    StateCase{"Reconnecting", summaries::reconnect_begins(1), "Reconnecting",
                              "Reconnect attempt 1 of 2\u2026", "", false, true, false, true}));

TEST_F(StatusApplicationTest, ANoticeGivesWayToTheIdleStatusAfterTwelveSeconds) {
  start_with({test::mirror_draft(0, "a")});
  // Before any projection there is no target choice.
  deliver({summaries::start_failed("no adapter")});
  timers_.advance(kJustBefore);
  EXPECT_EQ(window().get_notice_text(), "no adapter");
  timers_.advance(kMoment);
  EXPECT_EQ(window().get_notice_text(), "");
  EXPECT_EQ(window().get_status_title(), "No displays");
  EXPECT_EQ(window().get_status_detail(), "Connect or enable a physical display");

  // With a screen known, the idle status changes from asking for a display to be connected to
  // asking for one to be chosen.
  deliver(test::displays_status({test::physical_display("a")}));
  deliver({summaries::start_failed("first")});
  // The first notice starts at 0 s and the second at 5 s. At 12 s the first timer fires without
  // effect, and at 17 s the second one clears its own notice.
  timers_.advance(std::chrono::seconds(5));
  deliver({summaries::start_failed("second")});
  // The first notice's timer finds a newer state and leaves the line alone.
  timers_.advance(std::chrono::seconds(7));
  EXPECT_EQ(window().get_notice_text(), "second");
  EXPECT_EQ(window().get_status_detail(), "Couldn\u2019t start mapping");
  timers_.advance(std::chrono::seconds(5));
  EXPECT_EQ(window().get_notice_text(), "");
  EXPECT_EQ(window().get_status_title(), "Stopped");
  EXPECT_EQ(window().get_status_detail(), "Choose a display to start");
}

TEST_F(StatusApplicationTest, TheIdleStatusLeavesARunningStatusAlone) {
  start_with({test::mirror_draft(0, "a")});
  // A stopped output still counts as a running mapping, so after 12 seconds only the notice goes;
  // the Degraded title and its detail must survive.
  deliver({summaries::output_stopped(1, "renderer lost")});
  timers_.advance(std::chrono::seconds(12));
  EXPECT_EQ(window().get_notice_text(), "");
  EXPECT_EQ(window().get_status_title(), "Degraded");
  EXPECT_EQ(window().get_status_detail(), "Output 1 stopped unexpectedly");
}

TEST_F(StatusApplicationTest, AStateNeitherRunningNorBusyClearsTheLiveStatus) {
  // Fills each live value first, so that the zeros and empty optionals checked at the end are the
  // result of clearing and not of a fresh start.
  start_with({test::stream_draft(4)});
  deliver({summaries::mapping_active()});
  mapping::GroupReadyInfo ready;
  ready.group_id = 4;
  ready.sunshine_id = kBraced;
  deliver({ControllerStatus::GroupReady{ready}});
  deliver({ControllerStatus::FrameRate{60, 4}});
  deliver({ControllerStatus::Sunshine{kBraced, 4, 47990, 47990}});
  // Stopping is still running and busy, so the live values have to outlast it.
  deliver({summaries::stopping()});
  EXPECT_TRUE(drafts()[0].ready);
  EXPECT_EQ(window().get_frame_rate(), 60);

  // This summary is neither running nor busy, which is what triggers the reset of both the draft
  // and the window's copies of its values.
  deliver({summaries::choose_a_display()});
  const GroupDraft draft = drafts()[0];
  EXPECT_FALSE(draft.ready || draft.in_error);
  EXPECT_EQ(draft.sunshine_id, std::nullopt);
  EXPECT_EQ(draft.measured_frame_rate, std::nullopt);
  EXPECT_EQ(draft.instance_port, std::nullopt);
  EXPECT_EQ(draft.run_state, 0);
  EXPECT_EQ(window().get_frame_rate(), 0);
  EXPECT_FALSE(window().get_frame_rate_available());
  EXPECT_EQ(window().get_sunshine_port(), 0);
  EXPECT_FALSE(window().get_sunshine_ready());
}

TEST_F(StatusApplicationTest, ADisplayListKeepsWhatIsBeingTypedOnTheEditorPages) {
  start_with({test::mirror_draft(0, "a")});
  // The projection of a display list normally writes the draft's values into these fields. While
  // an editor page is active it must not, or a list arriving in the middle of typing would wipe
  // the input.
  window().set_active_page(QuickAccessPage::ManualReference);
  window().set_manual_width_text("1234");
  window().set_manual_height_text("567");
  window().set_manual_diagonal_text("31.5");
  window().set_manual_aspect_index(2);
  window().set_manual_orientation_index(1);
  window().set_sizing_choice_index(2);
  deliver(test::displays_status({test::physical_display("a")}));
  EXPECT_EQ(window().get_manual_width_text(), "1234");
  EXPECT_EQ(window().get_manual_height_text(), "567");
  EXPECT_EQ(window().get_manual_diagonal_text(), "31.5");
  EXPECT_EQ(window().get_manual_aspect_index(), 2);
  EXPECT_EQ(window().get_manual_orientation_index(), 1);
  EXPECT_EQ(window().get_sizing_choice_index(), 2);

  // The stream page has its own fields, including a refresh rate, and needs the same protection.
  window().set_active_page(QuickAccessPage::StreamScreen);
  window().set_stream_width_text("1920");
  window().set_stream_height_text("1080");
  window().set_stream_diagonal_text("24");
  window().set_stream_refresh_text("75");
  window().set_stream_aspect_index(0);
  window().set_stream_orientation_index(1);
  deliver(test::displays_status({test::physical_display("a")}));
  EXPECT_EQ(window().get_stream_width_text(), "1920");
  EXPECT_EQ(window().get_stream_height_text(), "1080");
  EXPECT_EQ(window().get_stream_diagonal_text(), "24");
  EXPECT_EQ(window().get_stream_refresh_text(), "75");
  EXPECT_EQ(window().get_stream_aspect_index(), 0);
  EXPECT_EQ(window().get_stream_orientation_index(), 1);

  // Elsewhere the projection writes the draft's values.
  window().set_active_page(QuickAccessPage::Mapping);
  deliver(test::displays_status({test::physical_display("a")}));
  // The typed 1920 gives way to the draft's 3840 as soon as a list arrives with no editor page
  // active.
  EXPECT_EQ(window().get_stream_width_text(), "3840");
}

TEST_F(StatusApplicationTest, DisplayRowsAreRebuiltOnlyWhileTheirPageIsShown) {
  start_with({test::mirror_draft(0, "a")});
  deliver(test::displays_status({test::physical_display("a"), test::physical_display("b")}));
  // The list is stored as shared metadata at once, but the rows stay empty because the Displays
  // page is not active.
  EXPECT_TRUE(window().get_display_override_rows().empty());
  EXPECT_EQ(lock_display_metadata(shared_)->size(), 2u);
  EXPECT_EQ(lock_display_metadata(shared_)->at(1).label, "Screen b \u00b7 2560\u00d71440");

  window().set_active_page(QuickAccessPage::Displays);
  // The same list again, now with the page active, fills one row per display.
  deliver(test::displays_status({test::physical_display("a"), test::physical_display("b")}));
  EXPECT_EQ(window().get_display_override_rows().size(), 2u);
}

struct EmptyListCase {
  std::string_view name;
  // Without a value the group has no screen to wait for and may become stream-only. A saved target
  // is kept even though its screen is absent, so the choice is not lost when displays are
  // unplugged.
  std::optional<std::string> saved_target;
  bool stream_only_after;
};

void PrintTo(const EmptyListCase& c, std::ostream* os) { *os << c.name; }

class EmptyListTest : public StatusApplicationTest,
                      public testing::WithParamInterface<EmptyListCase> {};

TEST_P(EmptyListTest, TurnsAnActiveGroupWithoutTargetStreamOnly) {
  // The second group is active. The first one has a saved target and is inactive, and must stay as
  // it is in both cases.
  start_with({test::mirror_draft(0, "x"), test::mirror_draft(1, GetParam().saved_target)}, 1);
  window().set_notice_text("old");
  deliver(test::displays_status({}));
  EXPECT_EQ(drafts()[1].stream_only, GetParam().stream_only_after);
  EXPECT_FALSE(drafts()[0].stream_only);
  // A plain notice does not survive a display list, unlike the one that comes with a controller
  // error.
  EXPECT_EQ(window().get_notice_text(), "");
  EXPECT_EQ(window().get_status_title(), "Stopped");
  EXPECT_EQ(window().get_status_detail(), "Configure a stream-only screen to start");
}

INSTANTIATE_TEST_SUITE_P(Drafts, EmptyListTest,
                         testing::Values(EmptyListCase{"NoSavedTarget", std::nullopt, true},
                                         EmptyListCase{"SavedTarget", "a", false}));

TEST_F(StatusApplicationTest, ADisplayListLeavesAControllerErrorShown) {
  start_with({test::mirror_draft(0, "a")});
  // A failed restart raises the mapping error flag, and the list that follows must not replace its
  // text with the idle status.
  deliver({summaries::restart_failed("lost")});
  deliver(test::displays_status({test::physical_display("a")}));
  EXPECT_EQ(window().get_notice_text(), "lost");
  EXPECT_EQ(window().get_status_detail(), "Manual restart failed");
}

struct ReadyCase {
  std::string_view name;
  std::optional<std::string> mirror_target;
  std::optional<std::string> sunshine_id;
  // 0 for a mirror group, 1 for a stream-only group with a usable display id that awaits its
  // streaming host, 2 once the host's port is known, 3 for a failure or an unusable id.
  int run_state;
};

void PrintTo(const ReadyCase& c, std::ostream* os) { *os << c.name; }

class GroupReadyTest : public StatusApplicationTest,
                       public testing::WithParamInterface<ReadyCase> {};

TEST_P(GroupReadyTest, SetsTheRunStateOfItsGroupOnly) {
  const ReadyCase& c = GetParam();
  // Ids 3 and 5 sit at positions 0 and 1, so a lookup that mixed up id and index would miss the
  // group. The second is active, which is why the window must show the same run state as its
  // draft.
  start_with({test::stream_draft(3), test::stream_draft(5)}, 1);
  mapping::GroupReadyInfo ready;
  ready.group_id = 5;
  ready.mirror_target = c.mirror_target;
  ready.sunshine_id = c.sunshine_id;
  deliver({ControllerStatus::GroupReady{ready}});
  EXPECT_TRUE(drafts()[1].ready);
  // The id is stored as received, even when its form makes the run state 3.
  EXPECT_EQ(drafts()[1].sunshine_id, c.sunshine_id);
  EXPECT_EQ(drafts()[1].run_state, c.run_state);
  EXPECT_EQ(window().get_group_run_state(), c.run_state);
  EXPECT_FALSE(drafts()[0].ready);
}

// A usable id has both braces and the full length. substr(0, 37) drops the last of the 38
// characters, the closing brace, while OneShort keeps the braces but has 11 digits in its final
// block. A mirror target gives 0 with no id at all.
INSTANTIATE_TEST_SUITE_P(
    Routes, GroupReadyTest,
    testing::Values(ReadyCase{"StreamOnlyBraced", std::nullopt, kBraced, 1},
                    ReadyCase{"StreamOnlyLowerCase", std::nullopt,
                              "{0123abcd-abcd-ef01-2345-6789abcdef01}", 1},
                    ReadyCase{"NoClosingBrace", std::nullopt, kBraced.substr(0, 37), 3},
                    ReadyCase{"OneShort", std::nullopt, "{0123abcd-ABCD-ef01-2345-6789abcdef0}", 3},
                    ReadyCase{"NoId", std::nullopt, std::nullopt, 3},
                    ReadyCase{"Mirror", "a", std::nullopt, 0}));

TEST_F(StatusApplicationTest, FrameRatesReachTheWindowAndTheMeterForTheActiveGroupOnly) {
  start_with({test::mirror_draft(3, "a"), test::mirror_draft(5, "b")}, 1);
  deliver({summaries::mapping_active()});
  deliver({ControllerStatus::FrameRate{1200, 3}});
  // An inactive group's rate is kept in its draft, uncapped, and does not touch the window.
  EXPECT_EQ(drafts()[0].measured_frame_rate, 1200u);
  EXPECT_EQ(window().get_frame_rate(), 0);
  EXPECT_FALSE(window().get_frame_rate_available());

  deliver({ControllerStatus::FrameRate{1200, 5}});
  // The display stops at 999, so 1200 is capped for both the window and the meter word.
  EXPECT_EQ(window().get_frame_rate(), 999);
  EXPECT_TRUE(window().get_frame_rate_available());
  // The second argument follows whether a rate is available, the fourth the active group's error
  // and the fifth its stream-only display.
  EXPECT_EQ(tray_word(), meter_state_word(999, true, true, false, false));

  // A missing rate withdraws the previous one, so a stale 999 is not left on show.
  deliver({ControllerStatus::FrameRate{std::nullopt, 5}});
  EXPECT_EQ(window().get_frame_rate(), 0);
  EXPECT_FALSE(window().get_frame_rate_available());
  EXPECT_EQ(tray_word(), meter_state_word(0, false, true, false, false));
}

TEST_F(StatusApplicationTest, AStreamingHostResultChangesOnlyTheGroupItWasStartedFor) {
  start_with({test::stream_draft(3), test::stream_draft(5)}, 1);
  deliver(test::displays_status({test::physical_display("a")}));
  deliver({summaries::mapping_active()});
  // Both groups get the same display id, so the results below can be told apart only by their
  // group id.
  for (std::uint32_t id : {3u, 5u}) {
    mapping::GroupReadyInfo ready;
    ready.group_id = id;
    ready.sunshine_id = kBraced;
    deliver({ControllerStatus::GroupReady{ready}});
  }
  // Started for another display id: the group was reconfigured since.
  deliver({ControllerStatus::Sunshine{"{other}", 5, 47990, 47990}});
  // The result is dropped whole: no port is taken over and the run state stays at waiting.
  EXPECT_EQ(drafts()[1].instance_port, std::nullopt);
  EXPECT_EQ(drafts()[1].run_state, 1);

  // The host was asked for 47990 but came up on 47991, and the actual port is the one kept and
  // shown.
  deliver({ControllerStatus::Sunshine{kBraced, 5, 47990, 47991}});
  EXPECT_EQ(drafts()[1].instance_port, 47991);
  EXPECT_EQ(drafts()[0].instance_port, std::nullopt);
  EXPECT_EQ(window().get_sunshine_port(), 47991);
  EXPECT_EQ(window().get_group_run_state(), 2);
  EXPECT_TRUE(window().get_sunshine_ready());
  EXPECT_TRUE(window().get_frame_rate_stream_only());

  // A failed start has no port: the requested one stands in.
  deliver({ControllerStatus::Sunshine{kBraced, 3, 48000, std::unexpected("port in use")}});
  EXPECT_EQ(drafts()[0].instance_port, 48000);
  EXPECT_TRUE(drafts()[0].in_error);
  EXPECT_EQ(drafts()[0].run_state, 3);
  // The output number is the group's position plus one, not its id: group 3 is at position 0,
  // hence Output 1.
  EXPECT_EQ(window().get_notice_text(), "Output 1 Sunshine: port in use");
  EXPECT_EQ(window().get_last_error_text(), "Output 1 Sunshine: port in use");
  // The active group is fine.
  EXPECT_FALSE(window().get_frame_rate_error());
  EXPECT_EQ(tray_word(), meter_state_word(0, false, true, false, true));
  // The failure did not end the mapping, so the line returns to Running and not to an idle text.
  timers_.advance(std::chrono::seconds(12));
  EXPECT_EQ(window().get_notice_text(), "");
  EXPECT_EQ(window().get_status_title(), "Running");

  // Now the active group fails. The error takes the place of the stream-only mark in both the
  // window and the meter word.
  deliver({ControllerStatus::Sunshine{kBraced, 5, 47990, std::unexpected("crashed")}});
  EXPECT_EQ(window().get_notice_text(), "Output 2 Sunshine: crashed");
  EXPECT_TRUE(window().get_frame_rate_error());
  EXPECT_FALSE(window().get_frame_rate_stream_only());
  EXPECT_EQ(tray_word(), meter_state_word(0, false, true, true, false));
}

TEST_F(StatusApplicationTest, ATimedNoticeIsNotClearedByAnOlderTimer) {
  start_with({test::mirror_draft(0, "a")});
  show_timed_notice(window(), context_, "first");
  // The second notice appears at 6 s. The first timer ends at 12 s and must leave it alone; its
  // own timer clears it at 18 s.
  timers_.advance(std::chrono::seconds(6));
  show_timed_notice(window(), context_, "second");
  timers_.advance(std::chrono::seconds(6));
  EXPECT_EQ(window().get_notice_text(), "second");
  timers_.advance(std::chrono::seconds(6));
  EXPECT_EQ(window().get_notice_text(), "");
}

struct LoginCase {
  std::string_view name;
  display::DisplayList displays;
  bool config_load_failed;
  // Delivers a discovery failure ahead of the list, which cancels the pending start even though
  // every screen is then present.
  bool failure_first;
  bool starts;
  // Empty means the notice is not checked, not that it has to be empty.
  std::string notice;
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class LoginMapTest : public StatusApplicationTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(LoginMapTest, StartsOnlyForTheFirstListWithEverySavedScreen) {
  const LoginCase& c = GetParam();
  UiSharedStart start;
  // The stream draft needs no physical screen, so the presence of "a" alone decides whether every
  // saved screen is there.
  start.group_drafts = {test::mirror_draft(0, "a"), test::stream_draft(1)};
  start.login_auto_map_pending = true;
  UiLayerFixture::start(std::move(start));
  int starts = 0;
  // Counts the start requests; the test must observe exactly how often the window asks, not only
  // whether it does.
  window().on_start_mapping([&] { ++starts; });
  window().set_config_load_failed(c.config_load_failed);
  if (c.failure_first) deliver({summaries::display_discovery_failed("no topology")});
  deliver(test::displays_status(c.displays));
  EXPECT_EQ(starts, c.starts ? 1 : 0);
  if (!c.notice.empty()) {
    EXPECT_EQ(window().get_notice_text(), c.notice);
    EXPECT_EQ(window().get_status_detail(), "Login mapping needs attention");
  }
  // Never a second attempt.
  deliver(test::displays_status({test::physical_display("a")}));
  EXPECT_EQ(starts, c.starts ? 1 : 0);
  EXPECT_FALSE(shared_.login_auto_map_pending->load());
}

// Group 1 in the message is the draft at position 0. A configuration that failed to load blocks
// the start although the screen is present, as does an earlier failure.
INSTANTIATE_TEST_SUITE_P(
    Starts, LoginMapTest,
    testing::Values(
        LoginCase{"EveryScreenPresent", {test::physical_display("a")}, false, false, true, ""},
        LoginCase{"TargetMissing",
                  {test::physical_display("b")},
                  false,
                  false,
                  false,
                  "Group 1: saved target screen is unavailable"},
        LoginCase{
            "StoredConfigurationNotLoaded", {test::physical_display("a")}, true, false, false, ""},
        LoginCase{
            "CancelledByAReportedFailure", {test::physical_display("a")}, false, true, false, ""}));

TEST_F(StatusApplicationTest, TheLoginMapWaitsForNoRunningMapping) {
  UiSharedStart start;
  start.group_drafts = {test::mirror_draft(0, "a")};
  start.login_auto_map_pending = true;
  UiLayerFixture::start(std::move(start));
  int starts = 0;
  window().on_start_mapping([&] { ++starts; });
  // Mapping is already starting when the list arrives. The pending login start is then given up,
  // not postponed, so it cannot fire after a later stop.
  deliver({summaries::start_begins()});
  deliver(test::displays_status({test::physical_display("a")}));
  EXPECT_EQ(starts, 0);
  EXPECT_FALSE(shared_.login_auto_map_pending->load());
}

}  // namespace
}  // namespace vorn::ui
