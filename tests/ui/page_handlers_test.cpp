/*
 * Invokes the window's page callbacks as its pages would and checks what they leave behind: window
 * properties, stored files, requests to the controller and lines in the simulated shell's log. The
 * base fixture starts the UI layer over given drafts, installs the handlers and delivers a status
 * with two displays; derived fixtures add the mapping page's openers, the displays page with its
 * guards, and a second window. A test calls start_with before it invokes a callback, and delayed
 * work runs when the test advances timers_.
 */
#include "ui/handlers/page_handlers.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config_paths.h"
#include "config/display_overrides.h"
#include "config/profile_store.h"
#include "controller/controller_thread.h"
#include "diagnostics/logger.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "quick_access/page_invocation.h"
#include "support/scoped_env.h"
#include "ui/draft_fixtures.h"
#include "ui/flyout.h"
#include "ui/group_saving.h"
#include "ui/handlers/window_callbacks.h"
#include "ui/status_application.h"
#include "ui/ui_constants.h"
#include "ui/ui_layer_fixture.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessPage;
using vorn::test::ScopedEnv;

const std::string kNotReady = "This Sunshine instance is not ready yet";

class PageHandlersTest : public test::UiLayerFixture {
 protected:
  void SetUp() override {
    UiLayerFixture::SetUp();
    // The variable must be set by now, as the optional is dereferenced unchecked. Keeping its
    // value means that shell_log() still finds the same file when a test later changes the
    // variable.
    sim_root_ = *platform::env_var("VORN_SIM_ROOT");
    shell_log_start_ = shell_log().size();
  }

  // The window's handlers installed over these drafts, with displays "a" and "b" known.
  void start_with(std::vector<GroupDraft> drafts, std::size_t active = 0) {
    UiSharedStart start;
    start.group_drafts = std::move(drafts);
    start.active_group = active;
    UiLayerFixture::start(std::move(start));
    install_window_callbacks(context_, link(), overrides_path_);
    // The order of the two displays fixes the row indexes used further down: "a" is row 0 and "b"
    // is row 1.
    deliver(test::displays_status({test::physical_display("a"), test::physical_display("b")}));
  }

  template <class... Args>
  void page_invokes(const char* callback, Args... args) {
    // A failed ASSERT leaves only this helper, and the test that called it goes on. The streamed
    // name tells which callback was at fault.
    ASSERT_TRUE(quick_access::test::page_invokes(window(), callback, args...)) << callback;
  }

  std::string shell_log() const {
    return vorn::test::read_bytes(std::filesystem::path(sim_root_) / "shell-requests.log");
  }
  // The shell's lines since the test began.
  std::vector<std::string> shell_requests() const {
    std::vector<std::string> lines;
    // Skips what the log held when the test began. This relies on the log only growing: if it were
    // shorter than at the start, substr would throw.
    std::istringstream in(shell_log().substr(shell_log_start_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The requests the controller received before a Stop sent now as a marker.
  std::vector<std::string> requests() {
    // The Stop marks the end of what was sent before it, so the list is complete without a fixed
    // pause. The loop waits for one more request at a time until the last one is the marker: after
    // a single RefreshDisplays it ends with that name alone. If the marker doesn't arrive, the
    // result is "no marker", which matches no expected list, not even an empty one.
    controller::request_stop(link());
    for (std::size_t count = 1;; ++count) {
      const std::vector<ReceivedRequest> received = test_controller_.wait_for(count);
      if (received.size() < count) return {"no marker"};
      if (received.back().request != "Stop") continue;
      std::vector<std::string> names;
      // Comparing i + 1 with the size leaves out the marker itself.
      for (std::size_t i = 0; i + 1 < received.size(); ++i) names.push_back(received[i].request);
      return names;
    }
  }

  // Returns a copy made under the lock, so a test can hold on to it while handlers change the
  // shared drafts.
  std::vector<GroupDraft> drafts() { return *lock_group_drafts(shared_); }
  std::string store_bytes() const {
    return vorn::test::read_bytes(local_ / "VORN" / std::string(config::kProfilesFileName));
  }
  // A store that can't be read becomes an empty optional, which is why tests assert has_value()
  // before they look inside.
  static std::optional<config::ConfigProfiles> store() {
    auto read = read_profile_store();
    if (!read) return std::nullopt;
    return std::move(*read);
  }
  // Makes every store write fail: the data folder is a file.
  void block_the_data_folder() const { vorn::test::write_bytes(local_ / "VORN", "not a folder"); }

  std::string sim_root_;
  std::size_t shell_log_start_ = 0;
  // start_with hands this path to the handlers, so a test that wants another file has to change it
  // before that call.
  std::filesystem::path overrides_path_ = local_ / "overrides.json";
};

// ---- Page changes ----

struct PageCase {
  std::string_view name;
  const char* callback;
  QuickAccessPage from;
  QuickAccessPage to;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageChangeTest : public PageHandlersTest, public testing::WithParamInterface<PageCase> {};

// The flyout is placed again for the new page once the handler has returned.
TEST_P(PageChangeTest, ShowsItsPageAndPlacesTheFlyoutOnceAfterwards) {
  start_with({test::mirror_draft(0, "a")});
  window().set_active_page(GetParam().from);
  // Starting the fixture may leave timers of its own, so the test compares with the count taken
  // just before the callback.
  const std::size_t timers_before = timers_.pending();
  page_invokes(GetParam().callback);
  EXPECT_EQ(window().get_active_page(), GetParam().to);
  EXPECT_EQ(timers_.pending(), timers_before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageChangeTest,
    testing::Values(PageCase{"CloseDisplays", "close_displays", QuickAccessPage::Displays,
                             QuickAccessPage::Mapping},
                    PageCase{"CloseDiagnostics", "close_diagnostics", QuickAccessPage::Diagnostics,
                             QuickAccessPage::Mapping},
                    PageCase{"OpenDiagnostics", "open_diagnostics", QuickAccessPage::Mapping,
                             QuickAccessPage::Diagnostics},
                    PageCase{"OpenDisplays", "open_displays", QuickAccessPage::Mapping,
                             QuickAccessPage::Displays}));

TEST_F(PageHandlersTest, OpeningTheDiagnosticsPageLoadsTheLogView) {
  start_with({test::mirror_draft(0, "a")});
  // An old notice is planted so that the empty text checked below shows that opening the page
  // clears it.
  window().set_diagnostics_notice("old");
  page_invokes("open_diagnostics");
  EXPECT_EQ(window().get_log_path_text(),
            platform::path_to_utf8(local_ / "VORN" / "logs" / "vorn.log"));
  EXPECT_EQ(window().get_diagnostics_notice(), "");
}

// ---- Settings page and launch intro ----

TEST_F(PageHandlersTest, MapOnLoginFollowsOnlyAStoredPreference) {
  start_with({test::mirror_draft(0, "a")});
  page_invokes("set_map_on_login", true);
  EXPECT_TRUE(window().get_map_on_login());
  ASSERT_TRUE(store().has_value());
  EXPECT_TRUE(store()->auto_map_on_login);
  EXPECT_EQ(window().get_notice_text(), "");

  // The successful save above has made the folder, and a file can't take its name until the folder
  // is removed.
  std::filesystem::remove_all(local_ / "VORN");
  block_the_data_folder();
  page_invokes("set_map_on_login", false);
  // The switch still shows true, the last value that was stored, since the change to false could
  // not be saved.
  EXPECT_TRUE(window().get_map_on_login());
  EXPECT_TRUE(window().get_notice_text().starts_with("Couldn\u2019t save login preference: "))
      << window().get_notice_text();
}

TEST_F(PageHandlersTest, DecliningTheIntroHidesItAndStoresThePreference) {
  start_with({test::mirror_draft(0, "a")});
  window().set_launch_intro_visible(true);
  page_invokes("disable_launch_intro");
  EXPECT_FALSE(window().get_launch_intro_visible());
  EXPECT_FALSE(shared_.launch_intro_pending->load());
  ASSERT_TRUE(store().has_value());
  EXPECT_TRUE(store()->launch_intro_disabled);
}

TEST_F(PageHandlersTest, DecliningTheIntroWhileItPlaysStopsItsSteps) {
  start_with({test::mirror_draft(0, "a")});
  show_flyout(context_, true);
  // After one second the intro has reached step 5 and is still under way, which the assertion
  // confirms before the intro is declined.
  timers_.advance(std::chrono::milliseconds(1000));
  ASSERT_EQ(window().get_launch_intro_step(), 5);
  page_invokes("disable_launch_intro");
  // Three more seconds give steps that were still to come the time to run. The number staying at 5
  // shows that declining stops the sequence and doesn't merely hide it.
  timers_.advance(std::chrono::seconds(3));
  EXPECT_EQ(window().get_launch_intro_step(), 5);
  EXPECT_FALSE(window().get_launch_intro_visible());
}

TEST_F(PageHandlersTest, AnIntroPreferenceThatCannotBeStoredIsReportedAndLogged) {
  start_with({test::mirror_draft(0, "a")});
  block_the_data_folder();
  window().set_launch_intro_visible(true);
  page_invokes("disable_launch_intro");
  // The intro goes away even though the preference wasn't stored, unlike the login switch, which
  // keeps its old value when its save fails.
  EXPECT_FALSE(window().get_launch_intro_visible());
  EXPECT_FALSE(shared_.launch_intro_pending->load());
  const std::string prefix = "Couldn\u2019t save the launch logo preference: ";
  ASSERT_TRUE(window().get_notice_text().starts_with(prefix)) << window().get_notice_text();
  const auto logged = capture_.records("ui", "disable-launch-intro");
  ASSERT_EQ(logged.size(), 1u);
  // The log gets the bare reason, while the notice puts a sentence in front of it; cutting the
  // prefix off must leave the same text.
  EXPECT_EQ(logged[0].message, window().get_notice_text().substr(prefix.size()));
}

// ---- Diagnostics page ----

TEST_F(PageHandlersTest, OpeningTheLogFolderClearsAnOlderNotice) {
  start_with({test::mirror_draft(0, "a")});
  window().set_diagnostics_notice("old");
  page_invokes("open_log_folder");
  EXPECT_EQ(window().get_diagnostics_notice(), "");
  const auto lines = shell_requests();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("open-folder\t")) << lines[0];
}

TEST_F(PageHandlersTest, ALogFolderThatCannotBeOpenedShowsOnTheDiagnosticsPage) {
  start_with({test::mirror_draft(0, "a")});
  vorn::test::write_bytes(local_ / "sim-file", "");
  // The simulated root now lies below a regular file, so no folder can be made there and the
  // request to the shell fails.
  const ScopedEnv sim("VORN_SIM_ROOT", (local_ / "sim-file" / "root").string());
  page_invokes("open_log_folder");
  const std::string notice = window().get_diagnostics_notice();
  EXPECT_TRUE(notice.starts_with("Couldn\u2019t open the log folder: ")) << notice;
  const auto logged = capture_.records("ui", "open-log-folder");
  ASSERT_EQ(logged.size(), 1u);
  // Here the log holds the whole notice, opening words included.
  EXPECT_EQ(logged[0].message, notice);
  EXPECT_EQ(logged[0].level, diagnostics::Level::Warn);
}

// ---- Profile dialog ----

TEST_F(PageHandlersTest, TheProfileDialogHandsTrimmedNamesToTheProfileOperations) {
  run_cli("config list");
  start_with({test::mirror_draft(0, "a")});
  const auto rows = [&] { return window().get_profile_rows(); };
  // Runs the dialog's operation to its end, the saved indicator's hold included.
  const auto operate = [&](const char* callback, auto... arguments) {
    const std::size_t timers_before = timers_.pending();
    page_invokes(callback, arguments...);
    // Ends when the operation has started a new timer, which is the saved indicator's hold, or is
    // no longer pending. Waiting for the timer alone would hang until the limit if an operation
    // ended without one.
    ASSERT_TRUE(run_until([&] {
      return timers_.pending() > timers_before || !window().get_profile_operation_pending();
    }));
    // Runs the hold to its end so that the next operation doesn't start while the previous one is
    // still showing as saved.
    timers_.advance(kSavedIndicatorHold);
    EXPECT_EQ(window().get_notice_text(), "") << callback;
  };

  // U+3000 and U+0085 are white space too.
  operate("create_profile", QString::fromUtf8("  work\u3000"));
  EXPECT_EQ(rows(), (quick_access::StringList{"default", "work"}));
  operate("rename_profile", QString("work"), QString::fromUtf8("\u0085play "));
  EXPECT_EQ(rows(), (quick_access::StringList{"default", "play"}));
  operate("activate_profile", QString("play"));
  EXPECT_EQ(window().get_active_profile_name(), "play");
  // Makes "default" active again, so that "play" is not the active profile when it is deleted.
  operate("activate_profile", QString("default"));
  operate("delete_profile", QString("play"));
  EXPECT_EQ(rows(), (quick_access::StringList{"default"}));
}

// ---- Shell openers ----

TEST_F(PageHandlersTest, TheIntroOpensTheProjectHomePage) {
  start_with({test::mirror_draft(0, "a")});
  page_invokes("open_project_home");
  EXPECT_EQ(shell_requests(),
            std::vector<std::string>{"explorer\t" + std::string(kProjectHomeUrl)});
  EXPECT_EQ(window().get_notice_text(), "");
}

TEST_F(PageHandlersTest, TheProfileFolderOpensWithItsStoreSelected) {
  // The folder name contains a space and a comma. Explorer separates its arguments by commas, so
  // the path has to arrive inside quotes, as the expected line shows. The variable is set before
  // the command line runs so that the store and the handler use the same folder.
  const ScopedEnv local("LOCALAPPDATA", (local_ / "Jane Doe, x").string());
  run_cli("config list");
  start_with({test::mirror_draft(0, "a")});
  page_invokes("open_profile_directory");
  const auto store = config::data_path(config::kProfilesFileName);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(shell_requests(), std::vector<std::string>{"explorer\t/select,\"" +
                                                       platform::path_to_utf8(*store) + "\""});
}

// The mapping page's two openers belong to its own installer.
class MappingPageOpenersTest : public PageHandlersTest {
 protected:
  // Hides the base version, which isn't virtual, so tests of this fixture and those derived from
  // it get the two extra openers without asking for them. They are set after the base call, once
  // the window has its other callbacks.
  void start_with(std::vector<GroupDraft> drafts, std::size_t active = 0) {
    PageHandlersTest::start_with(std::move(drafts), active);
    window().on_open_display_settings(open_display_settings_handler(context_));
    window().on_open_sunshine_panel(open_sunshine_panel_handler(context_));
  }
};

struct OpenerFailureCase {
  std::string_view name;
  const char* callback;
  std::string stage;
  std::string message_start;
  // True when the notice disappears after kNoticeLifetime, false when it is still there at that
  // point.
  bool timed;
};

void PrintTo(const OpenerFailureCase& c, std::ostream* os) { *os << c.name; }

class OpenerFailureTest : public MappingPageOpenersTest,
                          public testing::WithParamInterface<OpenerFailureCase> {};

// Without the simulated shell Linux has no explorer.exe to start.
TEST_P(OpenerFailureTest, LogsItsMessageAndShowsIt) {
  const OpenerFailureCase& c = GetParam();
  start_with({test::mirror_draft(0, "a")});
  // Taken away only after start_with, so that the start itself still runs on the simulated
  // machine.
  const ScopedEnv no_shell("VORN_SIM_ROOT", std::nullopt);
  page_invokes(c.callback);
  const std::string notice = window().get_notice_text();
  EXPECT_TRUE(notice.starts_with(c.message_start)) << notice;
  const auto logged = capture_.records("ui", c.stage);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].message, notice);
  EXPECT_EQ(logged[0].level, diagnostics::Level::Warn);
  timers_.advance(kNoticeLifetime);
  // Both outcomes are checked after the same time: a timed notice must be gone and an untimed one
  // must be unchanged.
  EXPECT_EQ(window().get_notice_text(), c.timed ? "" : notice);
}

INSTANTIATE_TEST_SUITE_P(
    Openers, OpenerFailureTest,
    testing::Values(OpenerFailureCase{"ProjectHome", "open_project_home", "open-project-home",
                                      "Couldn\u2019t open the VORN repository: ", false},
                    OpenerFailureCase{"ProfileFolder", "open_profile_directory",
                                      "open-profile-directory",
                                      "Couldn\u2019t open the profile folder: ", false},
                    OpenerFailureCase{"DisplaySettings", "open_display_settings",
                                      "open-display-settings",
                                      "Couldn\u2019t open Windows display settings: ", true}));

TEST_F(MappingPageOpenersTest, DisplaySettingsOpenWithoutANotice) {
  start_with({test::mirror_draft(0, "a")});
  // A successful open must leave a notice alone that something else has put up.
  window().set_notice_text("kept");
  page_invokes("open_display_settings");
  EXPECT_EQ(shell_requests(), std::vector<std::string>{"explorer\tms-settings:display"});
  EXPECT_EQ(window().get_notice_text(), "kept");
}

// With its defaults and a valid port this is a draft whose panel opens. Each case below spoils one
// condition: the port, the ready flag or the run state.
GroupDraft running_instance(std::optional<std::uint16_t> port, bool ready = true,
                            std::uint8_t run_state = 2) {
  GroupDraft draft = test::stream_draft(0);
  draft.instance_port = port;
  draft.ready = ready;
  draft.run_state = run_state;
  return draft;
}

struct PanelCase {
  std::string_view name;
  GroupDraft active;
  std::string opened;  // the shell's line; empty: nothing is started
  std::string notice;
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.name; }

class SunshinePanelTest : public MappingPageOpenersTest,
                          public testing::WithParamInterface<PanelCase> {};

TEST_P(SunshinePanelTest, OpensOnlyAReadyInstancesPanel) {
  const PanelCase& c = GetParam();
  // The active group is the second one, behind a mirror group, so a handler that looked at the
  // first draft would report "not ready" for the running instance.
  start_with({test::mirror_draft(1, "b"), c.active}, 1);
  page_invokes("open_sunshine_panel");
  // An empty text means that no line is expected at all, not one empty line.
  EXPECT_EQ(shell_requests(),
            c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
  EXPECT_EQ(window().get_notice_text(), c.notice);
  timers_.advance(kNoticeLifetime);
  EXPECT_EQ(window().get_notice_text(), "");
}

// The panel is served one port above the instance's own, so 54321 opens 54322. For 65535 the sum
// would be 65536, which is no valid port, and 0 is refused as well; both get the range message. A
// missing port counts as not ready instead.
INSTANTIATE_TEST_SUITE_P(
    Instances, SunshinePanelTest,
    testing::Values(PanelCase{"Running", running_instance(54321),
                              "explorer\thttps://localhost:54322/", ""},
                    PanelCase{"LastPort", running_instance(65535), "",
                              "The Sunshine Web port is outside the valid range"},
                    PanelCase{"PortZero", running_instance(0), "",
                              "The Sunshine Web port is outside the valid range"},
                    PanelCase{"NotReady", running_instance(54321, false), "", kNotReady},
                    PanelCase{"Starting", running_instance(54321, true, 1), "", kNotReady},
                    PanelCase{"NoPort", running_instance(std::nullopt), "", kNotReady},
                    PanelCase{"Mirror", test::mirror_draft(0, "a"), "", kNotReady}));

// ---- Displays page ----

class DisplaysPageTest : public PageHandlersTest {
 protected:
  void open_page() {
    page_invokes("open_displays");
    ASSERT_EQ(window().get_active_page(), QuickAccessPage::Displays);
    ASSERT_EQ(window().get_display_override_rows().size(), 2u);
  }
  // Reads the rows anew on each call and returns a copy, so every check sees the state after the
  // latest callback. An index past the end throws.
  quick_access::DisplayOverrideRowData row(std::size_t index) {
    return window().get_display_override_rows().at(index);
  }
};

TEST_F(DisplaysPageTest, OpeningTheRowsAsksForAFreshDisplayList) {
  start_with({test::mirror_draft(0, "a")});
  open_page();
  EXPECT_EQ(row(0).display_id, "a");
  EXPECT_EQ(row(1).display_id, "b");
  EXPECT_EQ(requests(), std::vector<std::string>{"RefreshDisplays"});
}

TEST_F(DisplaysPageTest, RowEditsRewriteTheirRowAndResetClearsTheSize) {
  start_with({test::mirror_draft(0, "a")});
  open_page();
  // The arguments are the diagonal text, the row and the aspect index, so this writes to row 1 and
  // chooses aspect 2.
  page_invokes("edit_display_override", QString("24"), 1, 2);
  EXPECT_EQ(row(1).diagonal_text, "24");
  EXPECT_EQ(row(1).aspect_index, 2);
  EXPECT_EQ(row(0).diagonal_text, "");

  // This callback takes the row first and writes its refresh rate text. A rate of 0.5 is below the
  // lower limit of 1 Hz, so the text is kept as typed, the row shows the problem and the page as a
  // whole becomes invalid.
  page_invokes("edit_display_aspect", 1, QString("0.5"));
  EXPECT_EQ(row(1).refresh_text, "0.5");
  EXPECT_EQ(row(1).problem_text, "Refresh rate must be between 1 and 1000 Hz");
  EXPECT_FALSE(window().get_displays_valid());

  // Only the diagonal and the aspect are cleared; the refresh rate text, even an invalid one,
  // stays.
  page_invokes("reset_display_override", 1);
  EXPECT_EQ(row(1).diagonal_text, "");
  EXPECT_EQ(row(1).aspect_index, 0);
  EXPECT_EQ(row(1).refresh_text, "0.5");
}

TEST_F(DisplaysPageTest, RowsMatchTheirDisplayIgnoringAsciiCaseAndNeedIt) {
  start_with({test::mirror_draft(0, "a")});
  open_page();
  {
    // The block ends the lock before the callbacks run, since they need the same display list.
    auto displays = lock_display_metadata(shared_);
    // The rows were built for "a" and "b". The list now holds just "A", so row 0 still finds its
    // display despite the different case, while row 1 has none and its edits are dropped.
    displays->at(0).id = "A";
    displays->erase(displays->begin() + 1);
  }
  page_invokes("edit_display_aspect", 0, QString("75"));
  page_invokes("edit_display_aspect", 1, QString("75"));
  page_invokes("edit_display_override", QString("24"), 1, 0);
  EXPECT_EQ(row(0).refresh_text, "75");
  EXPECT_EQ(row(1).refresh_text, "");
  EXPECT_EQ(row(1).diagonal_text, "");
}

TEST_F(DisplaysPageTest, RowIndexesThatNameNoRowChangeNothing) {
  start_with({test::mirror_draft(0, "a")});
  open_page();
  const auto before = window().get_display_override_rows();
  // With two rows, -1 and 2 are the nearest indexes outside the valid range on either side.
  page_invokes("edit_display_aspect", -1, QString("75"));
  page_invokes("edit_display_aspect", 2, QString("75"));
  page_invokes("edit_display_override", QString("24"), -1, 1);
  page_invokes("edit_display_override", QString("24"), 2, 1);
  page_invokes("reset_display_override", 5);
  EXPECT_EQ(window().get_display_override_rows(), before);
}

struct GuardCase {
  std::string_view name;
  bool running;
  bool busy;
  bool load_failed;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class DisplaysGuardTest : public DisplaysPageTest, public testing::WithParamInterface<GuardCase> {
 protected:
  void set_guard() {
    window().set_mapping_running(GetParam().running);
    window().set_mapping_busy(GetParam().busy);
    window().set_displays_load_failed(GetParam().load_failed);
  }
};

TEST_P(DisplaysGuardTest, LeaveAnOpenPageAndTheOverrideFileAlone) {
  start_with({test::mirror_draft(0, "a")});
  open_page();
  (void)requests();
  // Made before the guard is set, so there is an unsaved change for the save below. Without it, a
  // missing override file would not show that the guard held the save back.
  page_invokes("edit_display_override", QString("24"), 0, 0);
  set_guard();
  const auto before = window().get_display_override_rows();
  page_invokes("edit_display_override", QString("30"), 1, 1);
  page_invokes("edit_display_aspect", 1, QString("75"));
  page_invokes("reset_display_override", 0);
  page_invokes("save_display_settings");
  EXPECT_EQ(window().get_display_override_rows(), before);
  EXPECT_EQ(window().get_active_page(), QuickAccessPage::Displays);
  EXPECT_FALSE(std::filesystem::exists(overrides_path_));
  EXPECT_FALSE(lock_display_metadata(shared_)->at(0).override_diagonal_inches.has_value());
}

TEST_P(DisplaysGuardTest, OpenThePageOnlyWhileMappingIsIdle) {
  start_with({test::mirror_draft(0, "a")});
  set_guard();
  page_invokes("open_displays");
  // A failed load of the override file doesn't count here: the page still opens, but the test
  // above shows that its rows can't be edited or saved then.
  const bool opens = !GetParam().running && !GetParam().busy;
  EXPECT_EQ(window().get_active_page(),
            opens ? QuickAccessPage::Displays : QuickAccessPage::Mapping);
  EXPECT_EQ(requests(),
            opens ? std::vector<std::string>{"RefreshDisplays"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Guards, DisplaysGuardTest,
                         testing::Values(GuardCase{"Running", true, false, false},
                                         GuardCase{"Busy", false, true, false},
                                         GuardCase{"OverrideFileInvalid", false, false, true}));

TEST_F(DisplaysPageTest, ReReadingAsksForTheDisplaysOnlyWhileMappingIsIdle) {
  start_with({test::mirror_draft(0, "a")});
  page_invokes("reread_displays");
  window().set_mapping_busy(true);
  page_invokes("reread_displays");
  window().set_mapping_busy(false);
  window().set_mapping_running(true);
  page_invokes("reread_displays");
  // Three calls give one request, the one made while mapping was neither busy nor running.
  EXPECT_EQ(requests(), std::vector<std::string>{"RefreshDisplays"});
}

TEST_F(DisplaysPageTest, ASaveWithARowProblemKeepsThePageOpen) {
  start_with({test::mirror_draft(0, "a")});
  open_page();
  page_invokes("edit_display_override", QString("24"), 0, 0);
  // Row 0 is valid and row 1 is not. One bad row holds back the whole save, so the valid diagonal
  // is not written either.
  page_invokes("edit_display_aspect", 1, QString("0.5"));
  page_invokes("save_display_settings");
  EXPECT_EQ(window().get_active_page(), QuickAccessPage::Displays);
  EXPECT_EQ(window().get_displays_error(), "Refresh rate must be between 1 and 1000 Hz");
  EXPECT_FALSE(std::filesystem::exists(overrides_path_));
  EXPECT_TRUE(Locked(*shared_.display_overrides)->displays.empty());
}

TEST_F(DisplaysPageTest, AnOverrideFileThatCannotBeWrittenKeepsEverythingAsItWas) {
  overrides_path_ = local_ / "missing-folder" / "overrides.json";
  // A regular file takes the place of the parent folder, so the override file can't be created
  // there.
  vorn::test::write_bytes(local_ / "missing-folder", "a file");
  start_with({test::mirror_draft(0, "a")});
  open_page();
  page_invokes("edit_display_override", QString("24"), 0, 0);
  page_invokes("save_display_settings");
  EXPECT_EQ(window().get_active_page(), QuickAccessPage::Displays);
  EXPECT_NE(window().get_displays_error(), "");
  // The overrides in memory and the display's own value must not change when the write fails;
  // otherwise the program would go on with settings that the file doesn't have.
  EXPECT_TRUE(Locked(*shared_.display_overrides)->displays.empty());
  EXPECT_FALSE(lock_display_metadata(shared_)->at(0).override_diagonal_inches.has_value());
}

TEST_F(DisplaysPageTest, ASaveReturnsToTheMappingPageWithTheGroupsResolvedAgain) {
  start_with({test::mirror_draft(0, "a")});
  const std::string store_before = store_bytes();
  const std::string label_before = drafts()[0].diagonal_label;
  open_page();
  page_invokes("edit_display_override", QString("24"), 0, 0);
  page_invokes("edit_display_aspect", 1, QString("75"));
  // A successful save does not touch this text, so it must still be there afterwards.
  window().set_displays_error("earlier");
  const std::size_t timers_before = timers_.pending();
  page_invokes("save_display_settings");
  // The one new timer is the flyout being placed again, as with the other page changes.
  EXPECT_EQ(timers_.pending(), timers_before + 1);

  EXPECT_EQ(window().get_active_page(), QuickAccessPage::Mapping);
  EXPECT_EQ(window().get_displays_error(), "earlier");
  const auto written = config::load_display_overrides(overrides_path_);
  ASSERT_TRUE(written.has_value());
  // Each override is stored by its own kind: the diagonal edited for "a" gives one size entry and
  // the rate edited for "b" one refresh entry. The rate is kept in thousandths of a hertz, so 75
  // becomes 75000.
  ASSERT_EQ(written->overrides.displays.size(), 1u);
  EXPECT_EQ(written->overrides.displays[0].display_id, "a");
  EXPECT_DOUBLE_EQ(written->overrides.displays[0].diagonal_inches, 24);
  ASSERT_EQ(written->overrides.refresh_rates.size(), 1u);
  EXPECT_EQ(written->overrides.refresh_rates[0].refresh_millihz, 75000u);
  EXPECT_EQ(*Locked(*shared_.display_overrides), written->overrides);
  EXPECT_EQ(lock_display_metadata(shared_)->at(0).override_diagonal_inches, 24);
  // The group's label is worked out again from the new diagonal, but the profile store stays the
  // same byte for byte.
  EXPECT_NE(drafts()[0].diagonal_label, label_before);
  EXPECT_EQ(store_bytes(), store_before);
}

// ---- The common guard ----

// A handler kept after its window was released finds no window: installed on a second window,
// the handlers of the first one are exactly that.
class ReleasedWindowTest : public PageHandlersTest {
 protected:
  void SetUp() override {
    PageHandlersTest::SetUp();
    auto second = HostWindow::create();
    ASSERT_TRUE(second.has_value()) << second.error();
    // The window can't be made before SetUp, as creating it may fail, so the member is an optional
    // that is filled here. Tests may call second() only after that.
    second_.emplace(std::move(*second));
  }
  quick_access::QuickAccessWindow& second() { return *second_->handle().upgrade(); }
  void release_first() {
    start_with({running_instance(54321)});
    // The copied context still refers to the first window once host_ is gone. Installing its
    // handlers on the second window makes them callable, although the window they look for no
    // longer exists.
    UiContext kept = context_;
    host_.reset();
    install_window_callbacks(second(), kept, link(), overrides_path_);
  }
  template <class... Args>
  void invoke_second(const char* callback, Args... args) {
    ASSERT_TRUE(quick_access::test::page_invokes(second(), callback, args...)) << callback;
  }

  std::optional<HostWindow> second_;
};

TEST_F(ReleasedWindowTest, HandlersDoNothingOnceTheirWindowIsGone) {
  release_first();
  second().set_launch_intro_visible(true);
  for (const char* callback : {"open_displays", "close_displays", "reread_displays",
                               "save_display_settings", "open_diagnostics", "close_diagnostics",
                               "open_log_folder", "open_display_settings", "open_sunshine_panel"})
    invoke_second(callback);
  invoke_second("set_map_on_login", true);
  invoke_second("edit_display_override", QString("24"), 0, 0);
  invoke_second("edit_display_aspect", 0, QString("75"));
  invoke_second("reset_display_override", 0);
  invoke_second("create_profile", QString("work"));
  EXPECT_EQ(second().get_active_page(), QuickAccessPage::Mapping);
  EXPECT_FALSE(second().get_profile_operation_pending());
  EXPECT_EQ(shell_requests(), std::vector<std::string>{});
  EXPECT_EQ(requests(), std::vector<std::string>{});
  // No profile store was written, so neither the login preference nor the new profile was saved.
  EXPECT_EQ(store_bytes(), "");
}

// The intro playing on the second window stands for one whose timers were armed earlier.
TEST_F(ReleasedWindowTest, TheIntroStopsForThisRunWithoutStoringThePreference) {
  release_first();
  // This context points at the second window, which is alive, so the intro really plays there; the
  // decline handler called below still belongs to the first one.
  show_flyout(UiContext{shared_, second_->handle(), std::this_thread::get_id(), &timers_}, true);
  timers_.advance(std::chrono::milliseconds(1000));
  ASSERT_EQ(second().get_launch_intro_step(), 5);
  invoke_second("disable_launch_intro");
  timers_.advance(std::chrono::seconds(3));
  // The step stands still although the handler has no window to change: clearing the shared
  // pending flag is enough to stop the sequence. The preference isn't stored, because the handler
  // gives up before that without its window.
  EXPECT_EQ(second().get_launch_intro_step(), 5);
  EXPECT_FALSE(shared_.launch_intro_pending->load());
  EXPECT_EQ(store_bytes(), "");
}

TEST_F(ReleasedWindowTest, TheIntroAndProfileFolderOpenersStillOpen) {
  release_first();
  invoke_second("open_project_home");
  invoke_second("open_profile_directory");
  const auto lines = shell_requests();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "explorer\t" + std::string(kProjectHomeUrl));
  // The argument begins with the quoted path here, without the /select, that appears when a store
  // is selected.
  EXPECT_TRUE(lines[1].starts_with("explorer\t\"")) << lines[1];
  EXPECT_EQ(second().get_notice_text(), "");
}

TEST_F(PageHandlersTest, HandlersDoNothingOffTheUiThread) {
  start_with({running_instance(54321)});
  // Starts from a page other than Mapping, so that a close handler that did run would be noticed.
  window().set_active_page(QuickAccessPage::Diagnostics);
  // The handlers are called directly rather than through the window, and the thread is joined
  // before the checks. The draft has a ready instance, so the panel would open if the thread check
  // were missing.
  std::thread([&] {
    close_page_handler(context_)();
    open_sunshine_panel_handler(context_)();
    open_display_settings_handler(context_)();
  }).join();
  EXPECT_EQ(window().get_active_page(), QuickAccessPage::Diagnostics);
  EXPECT_EQ(shell_requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorn::ui
