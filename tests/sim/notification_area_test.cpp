// Explorer's part of the simulated shell: the notification area's rules, Explorer stopping and
// starting, the menu and theme knobs, layered pictures, message-only windows and the input
// signal another toolkit's loop waits on.
#include "sim/notification_area.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "sim/shell_windows.h"
#include "simctl.h"
#include "support/manual_clock.h"
#include "support/scoped_root.h"

namespace vorn::sim {
namespace {

using namespace std::chrono_literals;
using testing_simctl::simctl;

// Leaves each message to the default procedure, so the windows of these tests add no behaviour of
// their own.
std::int64_t quiet_proc(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                        std::int64_t lparam) {
  return def_window_proc(window, message, wparam, lparam);
}

// Asks with a zero timeout and so returns at once. Both 0 (nothing to read) and -1 (poll failed)
// count as not readable.
bool readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

// Gives each test a fresh simulated root, a manual window clock and one window that owns the
// icons. The window clock and the thread's message queue outlive a test, so the constructor and
// the destructor both put them in order.
class Shell : public ::testing::Test {
 protected:
  Shell() {
    set_window_clock(clock_);
    (void)register_class("ShellTestWindow", quiet_proc);
    // Messages left by an earlier test on this thread would otherwise be counted by the tests that
    // expect exactly one.
    drain();
    window_ = create_window({.class_name = "ShellTestWindow", .title = "", .style = 0}).value();
  }
  ~Shell() override {
    (void)destroy_window(window_);
    drain();
    (void)unregister_class("ShellTestWindow");
    // Must happen before the members go: the window system would otherwise keep using clock_ after
    // its destruction.
    set_window_clock(core::steady_clock());
  }

  // Takes what is queued for this thread without waiting and returns it in order. An empty result
  // means that nothing has arrived yet, which matters for posts from another process.
  static std::vector<Msg> drain() {
    std::vector<Msg> taken;
    while (auto message = peek_message(0, 0, 0, win32::kPmRemove)) taken.push_back(*message);
    return taken;
  }

  // The window and id 1 name the same icon in each call, so a test can add it and then address it
  // again with a second call. Tests change single fields of the returned copy.
  NotifyIconCall icon(std::string tip = "tip") const {
    return {.window = window_,
            .id = 1,
            .flags = kNifMessage | kNifTip,
            .callback_message = 0x8001,
            .tip = std::move(tip),
            .version = 4};
  }

  // Reads the machine anew each time, so changes made by a vorn_simctl process show up as well.
  std::vector<NotifyIconRecord> icons() const { return read_machine().value().shell.icons; }

  test::ManualClock clock_;
  test::ScopedRoot root_;
  Hwnd window_ = 0;
};

struct VerbCase {
  // Hyphens are fine in a listing but not in a GoogleTest name, so the name generator below strips
  // them: "add-twice" becomes "addtwice".
  const char* name;
  bool icon_there;
  NotifyVerb verb;
  bool accepted;
};
void PrintTo(const VerbCase& c, std::ostream* os) { *os << c.name; }

class Verbs : public Shell, public ::testing::WithParamInterface<VerbCase> {};

TEST_P(Verbs, NeedTheIconThereExceptAnAddWhichNeedsItAbsent) {
  if (GetParam().icon_there) {
    // An assertion, because a failed first add would turn the case into one about an absent icon.
    ASSERT_TRUE(shell_notify_icon(NotifyVerb::Add, icon()));
  }
  EXPECT_EQ(shell_notify_icon(GetParam().verb, icon()), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Icon, Verbs,
    ::testing::Values(VerbCase{"add", false, NotifyVerb::Add, true},
                      VerbCase{"add-twice", true, NotifyVerb::Add, false},
                      VerbCase{"modify-absent", false, NotifyVerb::Modify, false},
                      VerbCase{"delete-absent", false, NotifyVerb::Delete, false},
                      VerbCase{"version-absent", false, NotifyVerb::SetVersion, false},
                      VerbCase{"focus-absent", false, NotifyVerb::SetFocus, false},
                      VerbCase{"modify", true, NotifyVerb::Modify, true},
                      VerbCase{"delete", true, NotifyVerb::Delete, true},
                      VerbCase{"focus", true, NotifyVerb::SetFocus, true}),
    [](const auto& test) {
      std::string name = test.param.name;
      std::erase(name, '-');
      return name;
    });

TEST_F(Shell, TheIconKeepsWhatEachVerbCarries) {
  NotifyIconCall added = icon("first");
  // With 0 here, the version 4 found in the record at the end can only have come from SetVersion.
  added.version = 0;
  ASSERT_TRUE(shell_notify_icon(NotifyVerb::Add, added));
  ASSERT_TRUE(shell_notify_icon(NotifyVerb::SetVersion, icon("ignored")));
  NotifyIconCall modified = icon("second");
  // Only the tip is marked as valid. The record then shows the flags of this call, while the
  // callback 0x8001 from the add stays.
  modified.flags = kNifTip;
  modified.callback_message = 0x9999;  // without NIF_MESSAGE: not taken
  ASSERT_TRUE(shell_notify_icon(NotifyVerb::Modify, modified));
  EXPECT_EQ(icons(), (std::vector<NotifyIconRecord>{{window_, 1, kNifTip, 0x8001, 4, "second"}}));
  EXPECT_EQ(simctl("tray icons"),
            handle_text(window_) + " id=1 flags=0x4 callback=0x8001 version=4 tip=\"second\"\n");
  ASSERT_TRUE(shell_notify_icon(NotifyVerb::Delete, icon()));
  EXPECT_TRUE(icons().empty());
}

TEST_F(Shell, IconsStandSideBySideInTheNotificationArea) {
  ASSERT_TRUE(shell_notify_icon(NotifyVerb::Add, icon()));
  NotifyIconCall second = icon();
  second.id = 2;
  ASSERT_TRUE(shell_notify_icon(NotifyVerb::Add, second));
  // The area is a child of the taskbar, so a search among top-level windows would not reach it.
  const Hwnd area = find_child_window(find_top_level_window("Shell_TrayWnd"), "TrayNotifyWnd");
  ASSERT_NE(area, 0u);
  // The default taskbar: 2560 x 48 at the bottom of the 1440-pixel display; the area its last
  // fifth.
  EXPECT_EQ(get_window_rect(area).value(), (Rect{2048, 1392, 2560, 1440}));
  // A fifth of 2560 is 512, so the area starts at 2560 - 512 = 2048. Icons are 48 pixels wide and
  // stand in the order they were added: the first ends at 2096, where the second begins. Id 3 was
  // not added and has no rectangle.
  EXPECT_EQ(shell_notify_icon_get_rect(window_, 1), (Rect{2048, 1392, 2096, 1440}));
  EXPECT_EQ(shell_notify_icon_get_rect(window_, 2), (Rect{2096, 1392, 2144, 1440}));
  EXPECT_EQ(shell_notify_icon_get_rect(window_, 3), std::nullopt);
}

TEST_F(Shell, StoppedExplorerRefusesIconsAndHasNoTaskbar) {
  ASSERT_TRUE(shell_notify_icon(NotifyVerb::Add, icon()));
  const Hwnd old_taskbar = find_top_level_window("Shell_TrayWnd");
  ASSERT_EQ(simctl("explorer stop"), "");
  EXPECT_TRUE(icons().empty());
  EXPECT_EQ(find_top_level_window("Shell_TrayWnd"), 0u);
  EXPECT_EQ(find_top_level_window("Shell_SecondaryTrayWnd"), 0u);
  EXPECT_FALSE(shell_notify_icon(NotifyVerb::Add, icon()));
  EXPECT_EQ(shell_notify_icon_get_rect(window_, 1), std::nullopt);
  // Stopping posts nothing to the window, so the message found after the start below belongs to
  // the start alone.
  EXPECT_TRUE(drain().empty());

  ASSERT_EQ(simctl("explorer start"), "");
  const Hwnd taskbar = find_top_level_window("Shell_TrayWnd");
  EXPECT_NE(taskbar, 0u);
  // The taskbar is a new window, so a handle kept from before the stop is of no use afterwards.
  EXPECT_NE(taskbar, old_taskbar);
  EXPECT_NE(find_child_window(taskbar, "TrayNotifyWnd"), 0u);
  EXPECT_EQ(get_window_rect(taskbar).value(), (Rect{0, 1392, 2560, 1440}));
  // The post travels from vorn_simctl's process (bounded).
  std::vector<Msg> posted = drain();
  // Tries for up to 400 x 5 ms, about 2 s of real time, and stops at the first message.
  for (int i = 0; i < 400 && posted.empty(); ++i) {
    std::this_thread::sleep_for(5ms);
    posted = drain();
  }
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].hwnd, window_);
  // The number belongs to the registered name, so it is looked up by that name instead of being
  // written as a constant.
  EXPECT_EQ(posted[0].message, register_window_message("TaskbarCreated"));
  EXPECT_TRUE(shell_notify_icon(NotifyVerb::Add, icon()));
}

TEST_F(Shell, ARestartDropsTheIconsAndGivesANewTaskbar) {
  ASSERT_TRUE(shell_notify_icon(NotifyVerb::Add, icon()));
  const Hwnd old_taskbar = find_top_level_window("Shell_TrayWnd");
  // Made in this process, unlike the stop and start through vorn_simctl, so the drain below finds
  // the message without polling.
  ASSERT_TRUE(change_explorer(ExplorerChange::Restart));
  EXPECT_TRUE(icons().empty());
  EXPECT_FALSE(is_window(old_taskbar));
  EXPECT_NE(find_top_level_window("Shell_TrayWnd"), 0u);
  const std::vector<Msg> posted = drain();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, register_window_message("TaskbarCreated"));
}

TEST_F(Shell, TheMenuRecordsItsItemsAndPointAndReturnsTheKnobsCommand) {
  // The item with id 0 and no text is a separator, which the log shows as a lone "-".
  const MenuItem items[] = {{1, "Open"}, {0, ""}, {2, "Exit"}};
  // Without the knob the menu returns 0, as if nothing had been chosen. Both calls are logged,
  // whatever they return.
  EXPECT_EQ(track_popup_menu(items, -5, 1392), 0u);
  ASSERT_EQ(simctl("set shell.menu_command 2"), "");
  EXPECT_EQ(track_popup_menu(items, 10, 20), 2u);
  std::ifstream log(root_.path() / "shell-requests.log");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}),
            "popup-menu\t-5,1392\t1=Open\t-\t2=Exit\npopup-menu\t10,20\t1=Open\t-\t2=Exit\n");
}

TEST_F(Shell, TheThemeValueIsAbsentUntilTheKnobIsSet) {
  EXPECT_EQ(system_uses_light_theme(), std::nullopt);
  ASSERT_EQ(simctl("set ui.system_uses_light_theme 1"), "");
  EXPECT_EQ(system_uses_light_theme(), 1u);
}

TEST_F(Shell, ALayeredWindowKeepsItsLastPictureWhileItLives) {
  // The layered window is made a child of Explorer's taskbar, with this process as its creator.
  const Hwnd taskbar = find_top_level_window("Shell_TrayWnd");
  const Hwnd child = create_window({.class_name = "ShellTestWindow",
                                    .title = "",
                                    .style = win32::kWsChild,
                                    .width = 2,
                                    .height = 1,
                                    .parent = taskbar})
                         .value();
  EXPECT_EQ(layered_picture(child), std::nullopt);
  EXPECT_FALSE(update_layered_window(child, {2, 1, {1}}));  // not width x height pixels
  ASSERT_TRUE(update_layered_window(child, {2, 1, {0x01000000, 0xFF102030}}));
  // The second picture replaces the first completely, its size included: 2 x 1 gives way to 1 x 1,
  // although the window was created 2 wide.
  ASSERT_TRUE(update_layered_window(child, {1, 1, {0xFF405060}}));
  const auto picture = layered_picture(child);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 1);
  EXPECT_EQ(picture->argb, std::vector<std::uint32_t>{0xFF405060});
  ASSERT_TRUE(destroy_window(child));
  EXPECT_EQ(layered_picture(child), std::nullopt);
}

TEST_F(Shell, AMessageOnlyWindowIsNotFoundButTakesItsThreadsPosts) {
  (void)register_class("ShellTestHidden", quiet_proc);
  // The parent kHwndMessage makes the window message-only. Searches by class and the list of
  // windows then pass it over, but its handle still takes posts.
  const Hwnd hidden =
      create_window({.class_name = "ShellTestHidden", .title = "", .parent = kHwndMessage}).value();
  EXPECT_EQ(find_top_level_window("ShellTestHidden"), 0u);
  EXPECT_EQ(find_window("ShellTestHidden"), std::nullopt);
  const auto listed = enum_windows().value();
  EXPECT_EQ(std::find(listed.begin(), listed.end(), hidden), listed.end());
  ASSERT_TRUE(post_message(hidden, win32::kWmApp, 7, 0));
  const std::vector<Msg> posted = drain();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].hwnd, hidden);
  EXPECT_TRUE(destroy_window(hidden));
  (void)unregister_class("ShellTestHidden");
}

TEST_F(Shell, TheInputSignalTurnsReadableForPostsAndDueTimers) {
  auto signal = ThreadInputSignal::create().value();
  EXPECT_FALSE(readable(signal->descriptor()));
  // The post comes from another thread, and the join makes sure it has been made before the
  // polling starts.
  std::thread([this] { ASSERT_TRUE(post_message(window_, win32::kWmApp, 0, 0)); }).join();
  for (int i = 0; i < 200 && !readable(signal->descriptor()); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(readable(signal->descriptor()));
  // The signal is acknowledged before the queue is emptied. In the reverse order, a message
  // arriving between the two steps could lose its signal.
  signal->acknowledge();
  EXPECT_EQ(drain().size(), 1u);
  EXPECT_FALSE(readable(signal->descriptor()));

  // The watcher waits for the timer on the window clock, which a manual clock jumps forward.
  const core::TimePoint armed = clock_.now();
  ASSERT_TRUE(set_timer(window_, 9, 500));
  // Waits for up to 200 x 5 ms, about 1 s of real time, although the timer's 500 ms pass on the
  // manual clock.
  for (int i = 0; i < 200 && !readable(signal->descriptor()); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(readable(signal->descriptor()));
  EXPECT_GE(clock_.now() - armed, 500ms);
  // Time stands still from here: had it moved on while the drain ran, the next period would
  // have posted a second WM_TIMER after the drain took the first (before, they fold into one).
  const test::ManualClock::Participant still(clock_);
  signal->acknowledge();
  const std::vector<Msg> due = drain();
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].message, win32::kWmTimer);
  ASSERT_TRUE(kill_timer(window_, 9));
}

}  // namespace
}  // namespace vorn::sim
