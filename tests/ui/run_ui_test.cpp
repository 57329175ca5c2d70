/*
 * Starts the whole UI in-process and checks what the start leaves in the window, the shared state,
 * the stored profile and the tray host mutex. A test first prepares the data folder, since the
 * start reads it, then calls the fixture's run. That claims the mutex and passes run_ui_with a
 * test controller and a callback, which copies the state into observed_ on the running loop and
 * then ends it. Assertions on that copy follow once run has returned. A start that fails earlier
 * leaves observed_ empty, which is how the failure tests tell that the loop was not reached.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "config/app_config.h"
#include "config/config_paths.h"
#include "config/profile_operations.h"
#include "config/profile_store.h"
#include "platform/environment.h"
#include "platform/named_mutex.h"
#include "platform/system_error.h"
#include "quick_access/page_invocation.h"
#include "quick_access/quick_access_window.h"
#include "sim/windows.h"
#include "support/scoped_env.h"
#include "support/scoped_root.h"
#include "support/scratch_folder.h"
#include "tray_host/launch_broker.h"
#include "tray_host/signals.h"
#include "tray_host/ui_event_loop.h"
#include "ui/group_saving.h"
#include "ui/run_ui_host.h"
#include "ui/test_controller.h"

namespace vorn::ui {
namespace {

namespace fs = std::filesystem;
using quick_access::QuickAccessPage;

// What the start left in the window and the shared state, read once the loop runs.
struct Observed {
  bool visible = false;
  bool map_on_login = false;
  int max_groups = 0;
  bool config_load_failed = false;
  std::string geometry_error_text;
  std::string geometry_title;
  std::string geometry_hint;
  bool displays_load_failed = false;
  std::string displays_error;
  bool login_auto_map_pending = false;
  bool launch_intro_pending = false;
  bool launch_intro_visible = false;
  std::string profile_id;
  std::vector<std::uint32_t> draft_ids;
  // An index into the drafts, not a group id: with ids 10, 9, 8, 7 and id 8 selected it is 2.
  std::size_t active_group = 0;
  // One-based positions of the groups that have a card, so index 2 appears here as "3".
  std::vector<std::string> group_card_numbers;
  int group_count = 0;
  int active_group_index = -1;
};

// A fresh data folder for each test, and the tray host mutex as the broker hands it over.
// run_ui runs once per process (its listeners live until the process ends), so each case needs
// a process of its own, as CTest runs them.
class RunUiTest : public testing::Test {
 protected:
  // The store paths are derived from this variable, so it has to point at the scratch folder
  // before a test writes a store or starts the UI.
  void SetUp() override { platform::set_env_var("LOCALAPPDATA", local_.path().string()); }
  void TearDown() override { platform::set_env_var("LOCALAPPDATA", std::nullopt); }

  // An empty name yields the VORN folder itself, which a test uses to create it.
  fs::path data_file(const char* name) const { return local_.path() / "VORN" / name; }

  // The result has two layers: the outer one is empty when the call failed, the inner one when the
  // mutex was not obtained.
  static platform::NamedMutexGuard claim_tray_host() {
    auto guard = tray_host::acquire_tray_instance_mutex();
    EXPECT_TRUE(guard.has_value() && guard->has_value()) << "the tray host mutex is taken";
    return std::move(**guard);
  }

  // Probes by acquiring the mutex. The guard is a local, so a successful probe gives it up again
  // on return.
  static bool tray_host_is_free() {
    auto guard = tray_host::acquire_tray_instance_mutex();
    return guard.has_value() && guard->has_value();
  }

  // Runs the UI with the test controller; the observer reads the start once the loop runs and
  // then ends the loop with `exit_code`.
  std::expected<void, std::string> run(bool open_at_start, int exit_code = 0) {
    RunUiOptions options;
    options.controller = controller_.body();
    // Capturing this is enough because run_ui_with returns only after the loop has ended, while
    // the fixture is still alive. If the window is already gone, upgrade gives null, observed_
    // stays empty and the tests' has_value check fails.
    options.on_loop_running = [this, exit_code](const UiShared& shared, WindowHandle handle) {
      if (auto* window = handle.upgrade()) {
        // Designated initialisers must follow the declaration order of Observed, so a new field
        // goes in the same place in both. The draft ids start empty and are appended below.
        observed_ = Observed{
            .visible = window->window().isVisible(),
            .map_on_login = window->get_map_on_login(),
            .max_groups = window->get_max_groups(),
            .config_load_failed = window->get_config_load_failed(),
            .geometry_error_text = window->get_geometry_error_text(),
            .geometry_title = window->get_geometry_title(),
            .geometry_hint = window->get_geometry_hint(),
            .displays_load_failed = window->get_displays_load_failed(),
            .displays_error = window->get_displays_error(),
            .login_auto_map_pending = shared.login_auto_map_pending->load(),
            .launch_intro_pending = shared.launch_intro_pending->load(),
            .launch_intro_visible = window->get_launch_intro_visible(),
            .profile_id = shared.profile_revision->value.id,
            .draft_ids = {},
            .active_group = *lock_active_group(shared),
            .group_card_numbers = window->get_group_card_numbers(),
            .group_count = window->get_group_count(),
            .active_group_index = window->get_active_group_index(),
        };
        for (const GroupDraft& draft : *lock_group_drafts(shared))
          observed_->draft_ids.push_back(draft.id);
        // Runs after the copy was taken, so nothing it changes shows up in observed_; a test has
        // to carry such results out itself.
        if (act_) act_(*window);
      }
      // Zero takes the tray host's own quit path and gives a successful run. Another code leaves
      // the Qt loop directly, and run_ui_with reports it as an error.
      if (exit_code == 0)
        tray_host::post_quit_to_ui();
      else
        QCoreApplication::exit(exit_code);
    };
    // The mutex guard is moved into run_ui_with, so the fixture keeps no hold on it and
    // tray_host_is_free can check the release afterwards.
    return run_ui_with(claim_tray_host(), open_at_start, std::move(options));
  }

  vorn::test::ScratchFolder local_;
  TestController controller_;
  // Empty until the loop callback has found a live window, so has_value also tells whether the
  // start got that far.
  std::optional<Observed> observed_;
  // What a page does once the loop runs, after the start was observed.
  std::function<void(quick_access::QuickAccessWindow&)> act_;
};

}  // namespace
}  // namespace vorn::ui

namespace std {
// Failures print the error.
inline void PrintTo(const expected<void, string>& result, ostream* out) {
  *out << (result ? string("success") : "error: " + result.error());
}
}  // namespace std

namespace vorn::ui {
namespace {

// Returns void because the ASSERT macros leave a function with a plain return.
void write_store(bool map_on_login, bool intro_disabled) {
  auto paths = config::store_paths();
  ASSERT_TRUE(paths.has_value());
  {
    // The profiles lock covers only the load; the block ends it before the two setters are called.
    auto lock = config::lock_profiles();
    ASSERT_TRUE(lock.has_value());
    ASSERT_TRUE(config::load_profiles(*paths).has_value());
  }
  ASSERT_TRUE(config::set_auto_map_on_login(*paths, map_on_login).has_value());
  ASSERT_TRUE(config::set_launch_intro_disabled(*paths, intro_disabled).has_value());
}

TEST_F(RunUiTest, AReadableStoreSetsMapOnLoginAndTheIntroAndLoadsTheProfile) {
  write_store(true, true);
  ASSERT_EQ(run(true), (std::expected<void, std::string>{}));
  ASSERT_TRUE(observed_.has_value());
  EXPECT_TRUE(observed_->visible);
  EXPECT_TRUE(observed_->map_on_login);
  EXPECT_EQ(observed_->max_groups, 16);
  EXPECT_FALSE(observed_->config_load_failed);
  EXPECT_EQ(observed_->geometry_error_text, "");
  // False because the store disables the intro, not because a show used it up as in the next test.
  EXPECT_FALSE(observed_->launch_intro_pending);
  EXPECT_EQ(observed_->profile_id, "default");
  // A missing override file is no warning.
  EXPECT_FALSE(observed_->displays_load_failed);
  EXPECT_EQ(observed_->displays_error, "");
}

TEST_F(RunUiTest, AnOpenStartShowsTheWindowWithTheIntroAndConsumesThePendingFlag) {
  // The intro stays enabled, so the open start has one to show: the pending flag turns false and
  // the visible one true.
  write_store(false, false);
  ASSERT_EQ(run(true), (std::expected<void, std::string>{}));
  ASSERT_TRUE(observed_.has_value());
  EXPECT_TRUE(observed_->visible);
  EXPECT_TRUE(observed_->launch_intro_visible);
  EXPECT_FALSE(observed_->launch_intro_pending);
}

TEST_F(RunUiTest, AStoreThatCannotBeReadStartsWithTheFallbackTexts) {
  // A directory in the file's place makes the path exist but the read fail, which is a different
  // case from a missing store.
  fs::create_directories(data_file("config-profiles-v1.json"));
  ASSERT_EQ(run(false), (std::expected<void, std::string>{}));
  ASSERT_TRUE(observed_.has_value());
  EXPECT_FALSE(observed_->visible);
  EXPECT_FALSE(observed_->map_on_login);
  EXPECT_TRUE(observed_->launch_intro_pending);  // kept for the first show from the tray
  EXPECT_FALSE(observed_->launch_intro_visible);
  EXPECT_TRUE(observed_->config_load_failed);
  // Only the prefix is fixed here; the whole text is printed if it does not match.
  EXPECT_TRUE(observed_->geometry_error_text.starts_with("could not read "))
      << observed_->geometry_error_text;
  EXPECT_EQ(observed_->geometry_title, "Enter display measurements");
  EXPECT_EQ(observed_->geometry_hint, "Enter pixels, diagonal inches, and aspect ratio");
  EXPECT_EQ(observed_->profile_id, "default");
  // One default group 0 stands in for the profile.
  EXPECT_EQ(observed_->draft_ids, std::vector<std::uint32_t>{0});
  EXPECT_EQ(observed_->group_card_numbers, std::vector<std::string>{"1"});
}

TEST_F(RunUiTest, TheActiveProfilesGroupsBecomeTheDraftsAndTheirCards) {
  write_store(false, false);
  auto paths = config::store_paths();
  ASSERT_TRUE(paths.has_value());
  config::AppConfig app = config::default_app_config();
  app.groups.resize(4);
  for (std::uint32_t i = 0; i < 4; ++i) {
    // Ids fall from 10 to 7, so the test would notice drafts that were sorted by id or numbered
    // afresh instead of kept in stored order.
    app.groups[i].id = 10 - i;
    app.groups[i].route.value = config::GroupRouteConfig::Mirror{};
  }
  // Id 8 is the third group, hence the expected index 2.
  app.selected_group_id = 8;
  ASSERT_TRUE(config::save_active_profile(*paths, {"default", 1}, app).has_value());

  ASSERT_EQ(run(false), (std::expected<void, std::string>{}));
  ASSERT_TRUE(observed_.has_value());
  EXPECT_EQ(observed_->draft_ids, (std::vector<std::uint32_t>{10, 9, 8, 7}));
  EXPECT_EQ(observed_->active_group, 2u);
  EXPECT_EQ(observed_->active_group_index, 2);
  EXPECT_EQ(observed_->group_count, 4);
  // Four groups give three cards here, with the active group, number 3, in the middle.
  EXPECT_EQ(observed_->group_card_numbers, (std::vector<std::string>{"2", "3", "4"}));
}

TEST_F(RunUiTest, AnInvalidOverrideFileIsShownAndKeptFromEditing) {
  // An output stream does not create missing folders, so the data folder has to exist first.
  fs::create_directories(data_file(""));
  // The file can be read but is not complete JSON, so the start goes on with a warning. A file
  // that cannot be read at all ends the start, as a later test shows. The temporary stream closes
  // at the end of this statement, before the UI reads the file.
  std::ofstream(data_file("display-overrides-v1.json")) << "{";
  ASSERT_EQ(run(false), (std::expected<void, std::string>{}));
  ASSERT_TRUE(observed_.has_value());
  EXPECT_TRUE(observed_->displays_load_failed);
  EXPECT_TRUE(observed_->displays_error.starts_with(
      data_file("display-overrides-v1.json").string() + " is invalid and was left unchanged: "))
      << observed_->displays_error;
}

// Only an unattended start (in the background, with no `vorn ui` hand-off under way) honours
// mapping on login.
struct LoginCase {
  // Becomes part of the test name, so it must be unique and use only letters, digits and
  // underscores.
  const char* name;
  bool map_on_login;
  bool open_at_start;
  // Whether the test itself holds the launch broker's marker mutex during the run, which stands
  // for a hand-off under way.
  bool broker_marker_held;
  // The expected outcome: true only with map_on_login set and both other conditions false.
  bool pending;
};

void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.name; }

std::string case_name(const testing::TestParamInfo<LoginCase>& info) { return info.param.name; }

class LoginAutoMapTest : public RunUiTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(LoginAutoMapTest, IsPendingOnlyForAnUnattendedStartWithMappingOnLogin) {
  const LoginCase& c = GetParam();
  write_store(c.map_on_login, false);
  // Declared outside the branch so that the marker stays held through the whole run, not just
  // until the branch ends.
  std::optional<platform::NamedMutexGuard> marker;
  if (c.broker_marker_held) {
    auto held = platform::NamedMutex::create_owned(tray_host::kLaunchBrokerMarkerName);
    ASSERT_TRUE(held.has_value() && held->has_value());
    marker = std::move(**held);
  }
  ASSERT_EQ(run(c.open_at_start), (std::expected<void, std::string>{}));
  ASSERT_TRUE(observed_.has_value());
  EXPECT_EQ(observed_->login_auto_map_pending, c.pending);
  EXPECT_EQ(observed_->map_on_login, c.map_on_login);
  EXPECT_EQ(observed_->visible, c.open_at_start);
}

// The first case meets every condition; each of the other three changes exactly one of them, so a
// failure points at the condition that was ignored.
INSTANTIATE_TEST_SUITE_P(
    Starts, LoginAutoMapTest,
    testing::Values(LoginCase{"background_with_map_on_login", true, false, false, true},
                    LoginCase{"background_without_map_on_login", false, false, false, false},
                    LoginCase{"open_with_map_on_login", true, true, false, false},
                    LoginCase{"background_during_a_hand_off", true, false, true, false}),
    case_name);

TEST_F(RunUiTest, TheControllerGetsTheDisplayRefreshAndTheShutdown) {
  ASSERT_EQ(run(false), (std::expected<void, std::string>{}));
  // Waits for the expected number of requests, and the size is asserted before indexing so that a
  // short list fails cleanly.
  const auto received = controller_.wait_for(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].request, "RefreshDisplays");
  EXPECT_EQ(received[1].request, "Shutdown");
  // The controller's body has to be over too, not merely asked to stop.
  EXPECT_TRUE(controller_.ended());
  EXPECT_TRUE(tray_host_is_free());
}

TEST_F(RunUiTest, TheStartGivesThePagesTheirHandlers) {
  // Both locals start with values other than the expected ones, so the test fails if act_ never
  // runs.
  QuickAccessPage page = QuickAccessPage::Mapping;
  bool map_on_login = false;
  act_ = [&](quick_access::QuickAccessWindow& window) {
    EXPECT_TRUE(quick_access::test::page_invokes(window, "set_map_on_login", true));
    EXPECT_TRUE(quick_access::test::page_invokes(window, "open_displays"));
    page = window.get_active_page();
    map_on_login = window.get_map_on_login();
  };
  ASSERT_EQ(run(false), (std::expected<void, std::string>{}));
  EXPECT_EQ(page, QuickAccessPage::Displays);
  EXPECT_TRUE(map_on_login);
  // Read back from disk after the run, which shows that the page's change was saved and not only
  // displayed.
  const auto store = read_profile_store();
  ASSERT_TRUE(store.has_value()) << store.error();
  EXPECT_TRUE(store->auto_map_on_login);
  const auto received = controller_.wait_for(3);
  ASSERT_EQ(received.size(), 3u);
  // Entry 0 is the refresh from the start and entry 1 the one caused by opening the displays page;
  // the shutdown takes the third place.
  EXPECT_EQ(received[1].request, "RefreshDisplays");
}

TEST_F(RunUiTest, ALoopErrorIsReturnedAfterTheFullTeardown) {
  // Any nonzero code would do; 3 has to reappear in the error text.
  EXPECT_EQ(run(false, 3), std::unexpected(std::string("the event loop ended with code 3")));
  EXPECT_EQ(controller_.wait_for(2).back().request, "Shutdown");
  EXPECT_TRUE(controller_.ended());
  EXPECT_TRUE(tray_host_is_free());
}

// The taskbar meter's left click reaches the tray host through the simulated shell, and the
// host's toggle shows the hidden window.
TEST_F(RunUiTest, ALeftClickOnTheTaskbarMeterShowsTheHiddenWindow) {
  using namespace std::chrono_literals;
  constexpr std::uint32_t kWmLButtonUp = 0x0202;
  // Shared between the UI thread and the clicker, hence atomic. Visible_before starts true so that
  // a callback that never ran fails the check below.
  std::atomic<bool> visible_before{true}, shown{false};
  // Stays -1 if the window was never seen visible.
  std::atomic<std::int64_t> click_to_shown_ms{-1};
  // Declared after the atomics it uses, so on an early exit it is destroyed, and thereby joined,
  // before they are.
  std::jthread clicker;
  // The fixture's run would end the loop straight after observing, but here it must keep going
  // until the click has been handled.
  RunUiOptions options;
  options.controller = controller_.body();
  options.on_loop_running = [&](const UiShared&, WindowHandle handle) {
    if (auto* window = handle.upgrade()) visible_before = window->window().isVisible();
    // The waiting happens on a thread of its own because blocking in this callback would stall the
    // loop that has to handle the click. The handle is copied, as the parameter is gone once the
    // callback returns.
    clicker = std::jthread([&, handle] {
      // The meter thread lays its window out on its own timer: wait for it, 10 s at most.
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      sim::Hwnd meter = 0;
      while (meter == 0 && std::chrono::steady_clock::now() < deadline) {
        if (const sim::Hwnd taskbar = sim::find_top_level_window("Shell_TrayWnd"))
          meter = sim::find_child_window(taskbar, "VornTaskbarMeter");
        if (meter == 0) std::this_thread::sleep_for(20ms);
      }
      const auto clicked = std::chrono::steady_clock::now();
      if (meter != 0 && sim::post_message(meter, kWmLButtonUp, 0, 0)) {
        // Shares the deadline with the search above, so a meter found after 4 s leaves about 6 s
        // for the window to show. The window is inspected on the UI thread through posted calls,
        // and a post that is not accepted is simply repeated in the next round.
        while (!shown && std::chrono::steady_clock::now() < deadline) {
          (void)tray_host::try_post_to_ui([&, handle, clicked] {
            auto* window = handle.upgrade();
            // Several posted checks can be queued at once; testing shown keeps the first measured
            // time from being overwritten by a later one.
            if (shown || window == nullptr || !window->window().isVisible()) return;
            click_to_shown_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - clicked)
                                    .count();
            shown = true;
          });
          std::this_thread::sleep_for(20ms);
        }
      }
      // Reached on every outcome, including no meter and no window in time; without it the loop
      // would run on and the test would hang instead of failing.
      tray_host::post_quit_to_ui();
    });
  };
  ASSERT_EQ(run_ui_with(claim_tray_host(), false, std::move(options)),
            (std::expected<void, std::string>{}));
  // The results are read only after the clicker has finished.
  clicker.join();
  EXPECT_FALSE(visible_before);
  EXPECT_TRUE(shown) << "the window was not shown within 10 s of the start";
  // Puts the time in the test report without setting a limit on it.
  RecordProperty("click_to_shown_ms", std::to_string(click_to_shown_ms.load()));
}

// A start step that fails ends run_ui with its error and leaves the tray host free.
TEST_F(RunUiTest, AnOverrideFileThatCannotBeReadEndsTheStart) {
  fs::create_directories(data_file("display-overrides-v1.json"));
  const auto ran = run(true);
  ASSERT_FALSE(ran.has_value());
  EXPECT_TRUE(ran.error().starts_with("could not read " +
                                      data_file("display-overrides-v1.json").string() + ": "))
      << ran.error();
  // The error came before the loop callback could run.
  EXPECT_FALSE(observed_.has_value());
  EXPECT_TRUE(tray_host_is_free());
}

TEST_F(RunUiTest, AMouseHookThatCannotBeInstalledEndsTheStart) {
  sim::Machine machine = sim::default_machine();
  // Makes the simulated mouse hook installation fail with error 5, the same code the expected
  // message is built from.
  machine.knobs["fail.SetWindowsHookExW(mouse)"] = 5;
  // Has to be in place before run, so that the start meets the machine with the failing hook.
  const vorn::test::ScopedRoot root(machine);
  const auto ran = run(true);
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error(), platform::SystemError::win32(5).to_display());
  EXPECT_FALSE(observed_.has_value());
  EXPECT_TRUE(tray_host_is_free());
}

TEST_F(RunUiTest, WithoutLocalAppDataTheStartEnds) {
  // Undoes what SetUp did for this fixture.
  platform::set_env_var("LOCALAPPDATA", std::nullopt);
  // The Linux build's stand-in for the folder is the XDG data home.
  const vorn::test::ScopedEnv no_data_home("XDG_DATA_HOME", std::nullopt);
  // Without XDG_DATA_HOME the XDG default is a folder under HOME, so that must be unset as well
  // for no data folder to be found.
  const vorn::test::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(run(true), std::unexpected(std::string("LOCALAPPDATA is not available")));
  EXPECT_TRUE(tray_host_is_free());
}

}  // namespace
}  // namespace vorn::ui
