/*
 * Drives the window's callbacks as its pages do and checks what they leave in the window, the
 * drafts in memory, the profile store on disk and the requests to the controller. Each test first
 * calls load(), which fills the store, starts the controller thread, installs the handlers and
 * connects two displays. It then sets window properties and emits a signal, whose handler reads
 * those properties before invoke() returns. Saves are recognised by the store's revision or its
 * text, and timers run on a manual clock, so they fire only when a test advances it.
 */
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QQuickWindow>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "config/config_paths.h"
#include "config/profile_store.h"
#include "ui/draft_fixtures.h"
#include "ui/group_saving.h"
#include "ui/handlers/handler_context.h"
#include "ui/handlers/window_callbacks.h"
#include "ui/projection/editor_choices.h"
#include "ui/ui_layer_fixture.h"
#include "ui/window_side.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessPage;
using quick_access::QuickAccessWindow;
namespace summaries = controller::summaries;

// The cases' steps reach the fixture through a reference, so its helpers are public.
class WindowHandlersTest : public test::UiLayerFixture {
 public:
  using UiLayerFixture::run_cli;
  using UiLayerFixture::window;

  // The active profile holds the stream-only groups `ids` (27-inch 3840 x 2160 screens, the
  // first selected), the window loads it with every handler installed, and the displays "a"
  // and "b" are connected.
  void load(const std::vector<std::uint32_t>& ids) {
    // The order matters: the reload reads the groups stored here, and link() copies from the
    // controller that start() creates. The displays come last, through that controller's status
    // path.
    store_active_groups(ids);
    start({});
    install_window_callbacks(context_, link(), local_ / "overrides.json");
    ASSERT_TRUE(reload_configuration(window(), context_));
    deliver(
        test::displays_status({test::physical_display("a"), test::physical_display("b", 2560)}));
  }

  // What a page does: emits the root's signal inside its own event.
  template <class... Args>
  void invoke(const char* callback, Args... args) {
    // A direct connection runs the handlers before this returns, so a test can check their effects
    // on the next line. The signal is looked up by its name and the type names of the arguments,
    // so an int parameter needs an int; a mismatch returns false and fails here.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(&window().window(), callback, Qt::DirectConnection,
                                  QArgument<Args>(QMetaType::fromType<Args>().name(), args)...))
        << callback;
  }

  // Chooses a reference as the drop-down does: a display id, or the manual entry for none.
  void choose_reference(const std::optional<std::string>& id) {
    // The manual entry follows the display ids, so its index is their count: with "a" and "b" the
    // choices are 0 and 1, and manual is 2. The signal carries no argument, so the index has to be
    // set before it is emitted.
    const std::vector<std::string>& ids = window_side(window()).reference_choice_ids;
    const auto found = id ? std::ranges::find(ids, *id) : ids.end();
    // The message reads *id only on failure, which takes an id that is set.
    ASSERT_TRUE(!id || found != ids.end()) << *id;
    window().set_reference_choice_index(static_cast<int>(found - ids.begin()));
    invoke("reference_changed");
  }
  // Stream-only has an id of its own among the target choices, so this selects it just as it does
  // a display.
  void choose_target(const std::string& id) {
    const auto ids = window().get_target_choice_ids();
    const auto found = std::ranges::find(ids, id);
    ASSERT_NE(found, ids.end()) << id;
    window().set_target_choice_index(static_cast<int>(found - ids.begin()));
    invoke("select_target");
  }

  // The raw bytes of the store file, so equal texts before and after a step show that its content
  // did not change. A file that cannot be opened gives an empty string.
  std::string store_text() const {
    std::ifstream in(local_.path() / "VORN" / "config-profiles-v1.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Reads the store afresh on each call. The checks are EXPECT because GoogleTest's ASSERT works
  // only in functions that return void.
  static config::LoadedProfile stored() {
    auto paths = config::store_paths();
    EXPECT_TRUE(paths.has_value());
    auto profile = config::load_active_profile(*paths);
    EXPECT_TRUE(profile.has_value());
    return *profile;
  }
  static std::vector<std::uint32_t> stored_ids() {
    std::vector<std::uint32_t> ids;
    // The loop binds to a member of the returned profile, which keeps that temporary alive until
    // the loop ends.
    for (const config::GroupConfig& group : stored().config.groups) ids.push_back(group.id);
    return ids;
  }
  // The ids held in memory, in list order. Compared with stored_ids(), they show a change that was
  // made but not saved.
  std::vector<std::uint32_t> draft_ids() {
    std::vector<std::uint32_t> ids;
    for (const GroupDraft& draft : *lock_group_drafts(shared_)) ids.push_back(draft.id);
    return ids;
  }
  // A position in the list, not a group id: with groups {4, 7}, 1 means the group with id 7.
  std::size_t active() { return *lock_active_group(shared_); }
  // The timers due at once, run now: the flyout's repositions.
  std::size_t run_repositions() {
    // Advancing by zero fires only what is already due, so the drop in pending timers is the
    // number that ran. With three pending and one of them due, 3 - 2 gives 1.
    const std::size_t before = timers_.pending();
    timers_.advance(core::Duration::zero());
    return before - timers_.pending();
  }

  // The requests that reached the controller before a Stop sent now: the channel keeps their
  // order, so once the Stop arrived nothing sent earlier is still on its way.
  std::vector<std::string> requests_before_a_stop() {
    // Waiting for zero requests is satisfied at once and returns what has arrived so far.
    const std::size_t before = test_controller_.wait_for(0).size();
    controller::request_stop(link());
    const auto received = test_controller_.wait_for(before + 1);
    std::vector<std::string> names;
    for (const ReceivedRequest& request : received) names.push_back(request.request);
    // The Stop belongs to this helper, so it is checked and then taken off the result.
    EXPECT_EQ(names.back(), "Stop");
    names.pop_back();
    return names;
  }
};

// One step on the group list. `active_before` and `active_after` are positions, the former an int
// because it is passed as a signal argument. `saves` tells whether the step raises the store's
// revision, which can happen even when the list and the active group stay as they were.
struct GroupListCase {
  std::string_view name;
  std::vector<std::uint32_t> ids;
  int active_before;
  std::function<void(WindowHandlersTest&)> action;
  std::vector<std::uint32_t> ids_after;
  std::size_t active_after;
  bool saves;
};

void PrintTo(const GroupListCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class GroupListTest : public WindowHandlersTest,
                      public testing::WithParamInterface<GroupListCase> {};

// Captures by value, because the returned function runs long after the table's arguments are gone.
template <class... Args>
std::function<void(WindowHandlersTest&)> invoking(const char* callback, Args... args) {
  return [=](WindowHandlersTest& test) { test.invoke(callback, args...); };
}

TEST_P(GroupListTest, ChangesTheGroupsAndTheActiveOneAndSaves) {
  const GroupListCase& c = GetParam();
  load(c.ids);
  invoke("select_group", c.active_before);
  // Read after the selection above, which can itself save and raise the revision.
  const std::uint64_t revision = stored().revision;

  c.action(*this);

  EXPECT_EQ(draft_ids(), c.ids_after);
  EXPECT_EQ(active(), c.active_after);
  EXPECT_EQ(window().get_group_count(), static_cast<int>(c.ids_after.size()));
  EXPECT_EQ(window().get_active_group_index(), static_cast<int>(c.active_after));
  const config::LoadedProfile after = stored();
  // Exactly one save for the whole step: a handler that saved twice would give revision + 2.
  EXPECT_EQ(after.revision, c.saves ? revision + 1 : revision);
  if (!c.saves) return;
  EXPECT_EQ(stored_ids(), c.ids_after);
  // The store keeps the active group by id and the window by position. After adding to {0, 1, 3},
  // position 3 of {0, 1, 3, 2} is id 2.
  EXPECT_EQ(after.config.selected_group_id, c.ids_after[c.active_after]);
}

// The ids 15 down to 0: each of the sixteen is taken, and the falling order would reveal a list
// that had been sorted.
std::vector<std::uint32_t> sixteen_ids() {
  std::vector<std::uint32_t> ids(16);
  for (std::uint32_t i = 0; i < 16; ++i) ids[i] = 15 - i;
  return ids;
}

// Removing a group before the active one moves the position down, from 2 to 1, so id 2 stays
// active. Removing the active middle group keeps position 1, which now holds the next group;
// removing the active last group falls back to the one before it. A step of 0 counts as a step
// back. Steps past either end stay put but still save, whereas an index outside the list is
// ignored without a save.
INSTANTIATE_TEST_SUITE_P(
    Groups, GroupListTest,
    testing::Values(
        GroupListCase{"AddTakesTheSmallestFreeIdLast",
                      {0, 1, 3},
                      0,
                      invoking("add_group"),
                      {0, 1, 3, 2},
                      3,
                      true},
        GroupListCase{"AddAtSixteenAddsNothing", sixteen_ids(), 0, invoking("add_group"),
                      sixteen_ids(), 0, false},
        GroupListCase{
            "RemoveTheActiveLastGroup", {0, 1, 2}, 2, invoking("remove_group", 2), {0, 1}, 1, true},
        GroupListCase{"RemoveTheActiveMiddleGroup",
                      {0, 1, 2},
                      1,
                      invoking("remove_group", 1),
                      {0, 2},
                      1,
                      true},
        GroupListCase{"RemoveAGroupBeforeTheActiveOne",
                      {0, 1, 2},
                      2,
                      invoking("remove_group", 0),
                      {1, 2},
                      1,
                      true},
        GroupListCase{"RemoveAGroupAfterTheActiveOne",
                      {0, 1, 2},
                      0,
                      invoking("remove_group", 2),
                      {0, 1},
                      0,
                      true},
        GroupListCase{"TheOnlyGroupStays", {5}, 0, invoking("remove_group", 0), {5}, 0, false},
        GroupListCase{"RemoveOutOfRange", {0, 1}, 0, invoking("remove_group", 2), {0, 1}, 0, false},
        GroupListCase{"StepBackAtTheFirstGroupStays",
                      {0, 1, 2},
                      0,
                      invoking("step_group", -1),
                      {0, 1, 2},
                      0,
                      true},
        GroupListCase{
            "StepZeroGoesBack", {0, 1, 2}, 2, invoking("step_group", 0), {0, 1, 2}, 1, true},
        GroupListCase{"StepOnAtTheLastGroupStays",
                      {0, 1, 2},
                      2,
                      invoking("step_group", 1),
                      {0, 1, 2},
                      2,
                      true},
        GroupListCase{"StepOn", {0, 1, 2}, 0, invoking("step_group", 1), {0, 1, 2}, 1, true},
        GroupListCase{"SelectAGroup", {4, 7}, 0, invoking("select_group", 1), {4, 7}, 1, true},
        GroupListCase{
            "SelectANegativeIndex", {4, 7}, 1, invoking("select_group", -1), {4, 7}, 1, false}));

TEST_F(WindowHandlersTest, ChoosingStreamOnlyClearsTheSavedTarget) {
  load({0});
  // The reference is the first display, "a".
  choose_target("b");
  EXPECT_FALSE(window().get_stream_only_selected());
  EXPECT_EQ(lock_group_drafts(shared_)->at(0).saved_target_id, "b");
  EXPECT_EQ(window().get_notice_text(), "");
  // Kept in a variable because `mirror` points into it.
  const config::LoadedProfile mirrored = stored();
  const auto* mirror =
      std::get_if<config::GroupRouteConfig::Mirror>(&mirrored.config.groups.at(0).route.value);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->target_id, "b");

  // Has to undo the choice of "b" in the draft as well as in the store, where the route changes
  // from Mirror to StreamOnly.
  choose_target(std::string(kStreamOnlyChoiceId));
  EXPECT_TRUE(window().get_stream_only_selected());
  EXPECT_TRUE(lock_group_drafts(shared_)->at(0).stream_only);
  EXPECT_EQ(lock_group_drafts(shared_)->at(0).saved_target_id, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<config::GroupRouteConfig::StreamOnly>(
      stored().config.groups.at(0).route.value));
}

TEST_F(WindowHandlersTest, ASizingChangeOnTheManualReferencePageWaitsForItsSave) {
  load({0});
  choose_reference(std::nullopt);
  const std::uint8_t strategy = lock_group_drafts(shared_)->at(0).sizing_strategy;
  // Taken after the reference was chosen, so that what this choice saved is not mistaken for an
  // effect of the sizing change.
  const std::string before = store_text();
  window().set_active_page(QuickAccessPage::ManualReference);
  // Picks an entry other than the current one: 1 when the strategy is 0, otherwise 0.
  window().set_sizing_choice_index(strategy == 0 ? 1 : 0);
  invoke("sizing_changed");
  EXPECT_EQ(store_text(), before);
  EXPECT_EQ(lock_group_drafts(shared_)->at(0).sizing_strategy, strategy);

  // The same signal with the same index as before; only the page differs, and now both the draft
  // and the store take the change.
  window().set_active_page(QuickAccessPage::Mapping);
  invoke("sizing_changed");
  EXPECT_NE(lock_group_drafts(shared_)->at(0).sizing_strategy, strategy);
  EXPECT_NE(store_text(), before);
}

// The mapping flags as the window holds them when the rendering option is switched.
struct RenderingCase {
  std::string_view name;
  bool running;
  bool busy;
};

void PrintTo(const RenderingCase& c, std::ostream* os) { *os << c.name; }

class RenderingTest : public WindowHandlersTest,
                      public testing::WithParamInterface<RenderingCase> {};

TEST_P(RenderingTest, IsSavedOnlyWhileMappingIsIdle) {
  const RenderingCase& c = GetParam();
  load({0});
  const std::uint64_t revision = stored().revision;
  window().set_mapping_running(c.running);
  window().set_mapping_busy(c.busy);
  window().set_full_frame_copy_on(true);
  invoke("rendering_changed");
  // Either flag alone is enough to block the change. The draft then keeps its false, and the
  // revision stays where it was.
  const bool idle = !c.running && !c.busy;
  EXPECT_EQ(lock_group_drafts(shared_)->at(0).full_frame_copy, idle);
  EXPECT_EQ(stored().revision, idle ? revision + 1 : revision);
}

INSTANTIATE_TEST_SUITE_P(Mapping, RenderingTest,
                         testing::Values(RenderingCase{"Idle", false, false},
                                         RenderingCase{"Running", true, false},
                                         RenderingCase{"Busy", false, true}));

TEST_F(WindowHandlersTest, StartChecksSavesAndSendsOneUserStart) {
  load({3, 1});
  choose_reference("a");
  {
    // The inner block ends the access to the drafts before start_mapping, whose handler resets
    // them on this same thread.
    const auto drafts = lock_group_drafts(shared_);
    // Leftovers as from an earlier run, spread over both groups, so a start that reset only the
    // active group would fail below.
    drafts->at(0).measured_frame_rate = 60;
    drafts->at(0).ready = true;
    drafts->at(1).run_state = 2;
  }
  const std::uint64_t revision = stored().revision;

  invoke("start_mapping");

  const auto received = test_controller_.wait_for(1);
  std::vector<ReceivedRequest> starts;
  // Requests of other kinds may have been recorded too, so only the Starts are counted.
  std::ranges::copy_if(received, std::back_inserter(starts),
                       [](const ReceivedRequest& r) { return r.request == "Start"; });
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].start_kind, mapping::StartKind::User);
  // The groups go out in list order, not sorted by id.
  EXPECT_EQ(starts[0].group_ids, (std::vector<std::uint32_t>{3, 1}));
  EXPECT_EQ(starts[0].tokens_cancelled, std::vector<bool>{false});
  EXPECT_EQ(stored().revision, revision + 1);
  for (const GroupDraft& draft : *lock_group_drafts(shared_)) {
    EXPECT_EQ(draft.measured_frame_rate, std::nullopt);
    EXPECT_FALSE(draft.ready);
    EXPECT_EQ(draft.run_state, 0);
  }
  // The window's flag has to follow the measured rate that was cleared in the draft.
  EXPECT_FALSE(window().get_frame_rate_available());
}

// `setup` brings about the failure; `notice` gives its reason and `detail` the stage at which the
// start was given up.
struct StartFailureCase {
  std::string_view name;
  std::function<void(WindowHandlersTest&)> setup;
  std::string notice;
  std::string detail;
};

void PrintTo(const StartFailureCase& c, std::ostream* os) { *os << c.name; }

class StartFailureTest : public WindowHandlersTest,
                         public testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureTest, ShowsWhyAndSendsAndStoresNothing) {
  const StartFailureCase& c = GetParam();
  load({0});
  c.setup(*this);
  // Read after the setup, whose steps write to the store themselves.
  const std::string before = store_text();
  invoke("start_mapping");
  EXPECT_EQ(window().get_notice_text(), c.notice);
  EXPECT_EQ(window().get_status_detail(), c.detail);
  EXPECT_EQ(store_text(), before);
  const auto sent = requests_before_a_stop();
  EXPECT_EQ(std::ranges::count(sent, "Start"), 0) << testing::PrintToString(sent);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartFailureTest,
    testing::Values(
        StartFailureCase{
            "PlanCheck", [](WindowHandlersTest& test) { test.choose_reference(std::nullopt); },
            "Group 1: Configure the manual reference geometry", "Mapping plan needs attention"},
        StartFailureCase{"SaveRefused",
                         [](WindowHandlersTest& test) {
                           test.choose_reference("a");
                           // The reference choice leaves the store at revision 3, and the
                           // command-line program raises it to 4. The window still holds 3, so its
                           // save is refused rather than overwriting the other change.
                           test.run_cli("config clear-target");
                         },
                         "Couldn\u2019t save mapping groups: config profile default changed "
                         "from revision 3 to 4; reload before saving",
                         "Mapping group changes were not saved"}));

TEST_F(WindowHandlersTest, StopCancelsTheLiveStartUpsBeforeItIsQueuedAndRestartSendsAToken) {
  load({0});
  invoke("restart_mapping");
  // Waits until the Restart has been recorded before stopping. Otherwise the stop could cancel the
  // token before the test controller looked at it, and the check for an uncancelled Restart would
  // depend on timing.
  ASSERT_EQ(test_controller_.wait_for(1).size(), 1u);
  invoke("stop_mapping");
  const auto received = test_controller_.wait_for(2);
  std::vector<ReceivedRequest> sent;
  // A Restart reports its own token and the Stop each token seen so far, so one vector entry on
  // either side describes the same token.
  std::ranges::copy_if(received, std::back_inserter(sent), [](const ReceivedRequest& r) {
    return r.request == "Restart" || r.request == "Stop";
  });
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].request, "Restart");
  EXPECT_EQ(sent[0].tokens_cancelled, std::vector<bool>{false});
  EXPECT_EQ(sent[1].request, "Stop");
  // Nothing was running: the Stop is sent all the same, after the Restart's token was cancelled.
  EXPECT_EQ(sent[1].tokens_cancelled, std::vector<bool>{true});
}

TEST_F(WindowHandlersTest, HideHidesAShownWindowAndReportsNothingForAHiddenOne) {
  load({0});
  const std::string notice = window().get_notice_text();
  // load() never shows the window, so this first call meets a hidden one.
  invoke("hide_window");
  EXPECT_FALSE(window().window().isVisible());
  EXPECT_EQ(window().get_notice_text(), notice);
  window().window().show();
  invoke("hide_window");
  EXPECT_FALSE(window().window().isVisible());
}

// `callback` is both the signal to emit and the name printed for the row.
struct PageCase {
  const char* callback;
  QuickAccessPage from;
  QuickAccessPage to;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.callback; }

class PageTest : public WindowHandlersTest, public testing::WithParamInterface<PageCase> {};

TEST_P(PageTest, ShowsItsPageAndPlacesTheFlyoutOnce) {
  const PageCase& c = GetParam();
  load({0});
  window().set_active_page(c.from);
  // Nothing may be waiting after the page is set directly, so that the one reposition counted
  // below comes from the callback.
  ASSERT_EQ(run_repositions(), 0u);
  invoke(c.callback);
  EXPECT_EQ(window().get_active_page(), c.to);
  EXPECT_EQ(run_repositions(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageTest,
    testing::Values(
        PageCase{"open_manual_reference", QuickAccessPage::Mapping,
                 QuickAccessPage::ManualReference},
        PageCase{"close_manual_reference", QuickAccessPage::ManualReference,
                 QuickAccessPage::Mapping},
        PageCase{"open_stream_screen", QuickAccessPage::Mapping, QuickAccessPage::StreamScreen},
        PageCase{"close_stream_screen", QuickAccessPage::StreamScreen, QuickAccessPage::Mapping}));

// `edit` fills in the page before `save` is emitted, and `saves` tells whether the store accepts
// the result. A refused save has to leave the user on the page with the entries.
struct PageSaveCase {
  std::string_view name;
  QuickAccessPage page;
  const char* save;
  std::function<void(WindowHandlersTest&)> edit;
  bool saves;
};

void PrintTo(const PageSaveCase& c, std::ostream* os) { *os << c.name; }

class PageSaveTest : public WindowHandlersTest, public testing::WithParamInterface<PageSaveCase> {};

TEST_P(PageSaveTest, ReturnsToTheMappingPageOnlyOnceSaved) {
  const PageSaveCase& c = GetParam();
  load({0});
  c.edit(*this);
  // Taken after the edit, because choosing a reference or running the command-line program can
  // write to the store. A difference below is then the work of the save callback alone.
  const std::string before = store_text();
  window().set_active_page(c.page);
  ASSERT_EQ(run_repositions(), 0u);
  invoke(c.save);
  EXPECT_EQ(window().get_active_page(), c.saves ? QuickAccessPage::Mapping : c.page);
  EXPECT_EQ(store_text() != before, c.saves);
  // Only a change of page places the flyout again.
  EXPECT_EQ(run_repositions(), c.saves && c.page != QuickAccessPage::Mapping ? 1u : 0u);
}

// Sets the texts without emitting a signal for them, so they reach the draft only through the save
// callback. "27" completes the geometry, while "huge" is no number and makes the save fail.
void manual_reference(WindowHandlersTest& test, const std::string& diagonal) {
  test.choose_reference(std::nullopt);
  test.window().set_manual_width_text("2560");
  test.window().set_manual_height_text("1440");
  test.window().set_manual_diagonal_text(diagonal);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageSaveTest,
    testing::Values(
        PageSaveCase{"ManualReference", QuickAccessPage::ManualReference, "save_manual_reference",
                     [](WindowHandlersTest& test) { manual_reference(test, "27"); }, true},
        PageSaveCase{"ManualReferenceWithoutGeometry", QuickAccessPage::ManualReference,
                     "save_manual_reference",
                     [](WindowHandlersTest& test) { manual_reference(test, "huge"); }, false},
        // No page invokes it; it saves as the manual reference page does and changes no page.
        PageSaveCase{"CalculateGeometry", QuickAccessPage::Mapping, "calculate_geometry",
                     [](WindowHandlersTest& test) { manual_reference(test, "27"); }, true},
        PageSaveCase{"CalculateGeometryWithoutGeometry", QuickAccessPage::Mapping,
                     "calculate_geometry",
                     [](WindowHandlersTest& test) { manual_reference(test, "huge"); }, false},
        PageSaveCase{"StreamScreen", QuickAccessPage::StreamScreen, "save_stream_screen",
                     [](WindowHandlersTest& test) {
                       test.choose_reference("a");
                       // The loaded group streams at a width of 3840, so this is a real change
                       // that shows in the store's text.
                       test.window().set_stream_width_text("2560");
                     },
                     true},
        PageSaveCase{"StreamScreenWithoutAMode", QuickAccessPage::StreamScreen,
                     "save_stream_screen",
                     [](WindowHandlersTest& test) {
                       test.choose_reference("a");
                       // A refresh rate of 0 makes no valid mode, so the save stops before the
                       // store is written.
                       test.window().set_stream_refresh_text("0");
                     },
                     false},
        PageSaveCase{"StreamScreenRefusedByTheStore", QuickAccessPage::StreamScreen,
                     "save_stream_screen",
                     [](WindowHandlersTest& test) {
                       test.choose_reference("a");
                       // Changes the store behind the window's back, so the revision the window
                       // holds is out of date when it saves.
                       test.run_cli("config clear-target");
                     },
                     false}));

TEST_F(WindowHandlersTest, AWindowHandlerDoesNothingOffTheUiThreadOrOnceTheWindowIsGone) {
  load({0});
  int runs = 0;
  // The handler asks for none of the shared cells; the window handle and the UI thread id in the
  // context are enough for the two checks tested here.
  const auto handler = window_handler(holding(context_, {}),
                                      [&](QuickAccessWindow&, const UiContext&, int) { ++runs; });
  handler(1);
  EXPECT_EQ(runs, 1);
  // Joined at once, so reading `runs` afterwards is no race.
  std::thread([&] { handler(2); }).join();
  EXPECT_EQ(runs, 1);
  // Destroys the window while the handler still holds its handle, which must not keep the window
  // alive.
  host_.reset();
  handler(3);
  EXPECT_EQ(runs, 1);
}

TEST_F(WindowHandlersTest, AHandlerHoldsOnlyTheCellsItNames) {
  load({0});
  const UiContext held = holding(context_, kEditorCells);
  // Compares the pointers: the handler shares the very cells of the fixture, so a change on one
  // side is seen on the other.
  EXPECT_EQ(held.shared.display_metadata, shared_.display_metadata);
  EXPECT_EQ(held.shared.group_drafts, shared_.group_drafts);
  EXPECT_EQ(held.shared.profile_revision, shared_.profile_revision);
  // Cells outside the named set are null, so a handler that needs one has to name it when it is
  // installed.
  EXPECT_EQ(held.shared.tray_host, nullptr);
  EXPECT_EQ(held.shared.display_overrides, nullptr);
  EXPECT_EQ(held.shared.notice_generation, nullptr);
  EXPECT_EQ(held.shared.reload_deferred, nullptr);
}

}  // namespace
}  // namespace vorn::ui
