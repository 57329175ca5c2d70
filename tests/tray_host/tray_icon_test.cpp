/*
 * Drives the tray host against FakeTrayShell and checks what it asks of the shell, what it logs
 * and which actions it sends. Nothing runs by itself: a test changes a knob or the shared status,
 * sends one message to the host by hand, and then reads the records. The host is reached through
 * the user data it attaches to its window, and the link and status objects it shares are changed
 * under their lock where the tests write to the link. The cases run from the tooltip text through
 * registration and its retries to the icon, menu and meter messages.
 */
#include "tray_host/tray_icon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf.h"
#include "fake_tray_shell.h"
#include "support/case_text.h"
#include "support/diagnostics_capture.h"
#include "tray_host/launch_broker.h"

namespace vorn::tray_host {
namespace {

using diagnostics::Level;
using test::DiagnosticsCapture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeTrayShell;

// Flags in the upper half of the status word; the lower 32 bits carry the number. kError wins over
// kStreamOnly, and the number is shown only when both are clear and kRate and kRunning are both
// set.
constexpr std::uint64_t kRate = 1ull << 32;
constexpr std::uint64_t kRunning = 1ull << 40;
constexpr std::uint64_t kError = 1ull << 48;
constexpr std::uint64_t kStreamOnly = 1ull << 56;

std::vector<std::string> messages(const DiagnosticsCapture& capture, std::string_view stage) {
  std::vector<std::string> out;
  for (const auto& record : capture.records("tray", stage)) out.push_back(record.message);
  return out;
}

// Gives the level of the stage's first record. With no record the expectation fails and Debug is
// returned, so front() is not called on an empty list.
Level only_level(const DiagnosticsCapture& capture, std::string_view stage) {
  const auto records = capture.records("tray", stage);
  EXPECT_FALSE(records.empty()) << stage;
  return records.empty() ? Level::Debug : records.front().level;
}

struct TooltipCase {
  std::string status;
  std::uint64_t word;
  std::string tooltip;
};
// GoogleTest finds this by argument-dependent lookup and uses it to describe the case in its
// output.
void PrintTo(const TooltipCase& c, std::ostream* os) {
  *os << test::case_text(c.status) << " word=0x" << std::hex << c.word;
}

class Tooltip : public ::testing::TestWithParam<TooltipCase> {};

TEST_P(Tooltip, ShowsTheStatusAndTheMeterDetail) {
  EXPECT_EQ(core::utf16_to_utf8(tray_tooltip(GetParam().status, GetParam().word)),
            GetParam().tooltip);
}

// The number is read as signed 32 bits and held within 0 to 999: 1234 shows as 999, and
// 0xFFFFFFF6, which is -10, as 000. Smaller values are padded to three digits, so 60 shows as 060.
INSTANTIATE_TEST_SUITE_P(
    Words, Tooltip,
    ::testing::Values(
        TooltipCase{"Stopped", 0, "VORN \u00B7 Stopped \u00B7 ---"},
        TooltipCase{"Mapping", kError | kStreamOnly | kRate | kRunning | 60,
                    "VORN \u00B7 Mapping \u00B7 Err"},
        TooltipCase{"Mapping", kStreamOnly | kRate | kRunning | 60,
                    "VORN \u00B7 Mapping \u00B7 nAn"},
        TooltipCase{"Mapping", kRate | 60, "VORN \u00B7 Mapping \u00B7 ---"},
        TooltipCase{"Mapping", kRunning | 60, "VORN \u00B7 Mapping \u00B7 ---"},
        TooltipCase{"Mapping", kRate | kRunning | 60, "VORN \u00B7 Mapping \u00B7 060 FPS"},
        TooltipCase{"Mapping", kRate | kRunning | 1234, "VORN \u00B7 Mapping \u00B7 999 FPS"},
        TooltipCase{"Mapping", kRate | kRunning | 0xFFFF'FFF6u,
                    "VORN \u00B7 Mapping \u00B7 000 FPS"}));

// The prefix takes 7 UTF-16 units, so 120 of the 200 letters fit and the meter detail is cut off
// altogether. The limit leaves room for the terminator in the 128-unit tip field of Windows.
TEST(TooltipCut, EndsAfter127CodeUnits) {
  const std::u16string tip = tray_tooltip(std::string(200, 'x'), 0);
  EXPECT_EQ(tip.size(), 127u);
  EXPECT_EQ(tip, core::utf8_to_utf16("VORN \u00B7 " + std::string(120, 'x')));
}

TEST(PostTrayStatus, PostsOnlyWhatChanged) {
  FakeTrayShell shell;
  TrayStatus status;
  status.host_window = 0x100;
  status.shell = &shell;

  // A new status already holds this text and a word of 0, so neither call is a change.
  post_tray_status(status, "Stopped");
  post_tray_status(status, std::uint64_t{0});
  // Bits outside the rate and the four flag bits are not part of the state.
  post_tray_status(status, std::uint64_t{1} << 33);
  EXPECT_TRUE(shell.posts.empty());

  post_tray_status(status, "Mapping");
  // Counts as a change although the tooltip would still show "---" without kRunning: the word is
  // compared, not the text it gives. The repeat below adds no post.
  post_tray_status(status, kRate | 60);
  post_tray_status(status, kRate | 60);
  EXPECT_THAT(shell.posts, ElementsAre(FakeTrayShell::Post{0x100, kTrayStatusChanged},
                                       FakeTrayShell::Post{0x100, kTrayStatusChanged}));
  EXPECT_EQ(status.status_text, "Mapping");

  // Without a window the new text is still stored, and only the post is left out.
  status.host_window = 0;
  post_tray_status(status, "Stopped");
  EXPECT_EQ(shell.posts.size(), 2u);
  EXPECT_EQ(status.status_text, "Stopped");
}

// A started host on the fake shell with the actions it sent.
struct Started {
  // Declared first and so destroyed last: tearing down the handle still calls the shell.
  FakeTrayShell shell;
  std::vector<TrayAction> actions;
  std::optional<TrayHostHandle> handle;

  // The knob is set before start_tray, because the first registration happens inside it. The
  // action callback captures `this`, so a Started must stay where it was built.
  explicit Started(bool add_fails = false) {
    shell.add_fails = add_fails;
    auto started = start_tray(
        shell, [this](TrayAction action) { actions.push_back(action); }, nullptr);
    EXPECT_TRUE(started.has_value());
    if (started) handle.emplace(std::move(*started));
  }
  // Null once the host has detached its record.
  TrayHost* host() const { return static_cast<TrayHost*>(shell.user_data); }
  // An empty result means that the host leaves the message to the default handling.
  std::optional<std::intptr_t> send(std::uint32_t message, std::uintptr_t wparam = 0,
                                    std::intptr_t lparam = 0) {
    return tray_host_message(host(), shell, message, wparam, lparam);
  }
  // Plays the timer by hand; no time passes, whatever delay the host asked for.
  void tick() { EXPECT_EQ(send(kWmTimer, kTrayTimerId), 0); }
};

// Any fake will do, as the number does not depend on the instance.
std::uint32_t taskbar_created() {
  FakeTrayShell shell;
  return *taskbar_created_message(shell);
}

TEST(TrayStart, RegistersTheIconAndArmsTheHealthCheck) {
  DiagnosticsCapture capture;
  Started tray;
  ASSERT_NE(tray.host(), nullptr);
  EXPECT_EQ(tray_host_window(), tray.shell.window);
  // The record is attached only after the window, icon and menu exist, so no message can reach a
  // half-built host. Registration then stops the timer and deletes the icon before it adds it, and
  // the last step arms the 5 s health check.
  EXPECT_THAT(
      tray.shell.calls,
      ElementsAre("register-class", "create-window", "allow " + std::to_string(taskbar_created()),
                  "allow " + std::to_string(kTrayIconCallback),
                  "allow " + std::to_string(*tray_open_message()), "create-icon 32x32",
                  "create-menu", "attach", "kill-timer", "notify delete", "notify add",
                  "notify set-version", "set-timer 5000"));
  EXPECT_EQ(core::utf16_to_utf8(tray.shell.last_tip), "VORN \u00B7 Stopped \u00B7 ---");
  EXPECT_THAT(messages(capture, "ready"),
              ElementsAre("native tray icon registered reason=startup attempt=1"));
  EXPECT_EQ(only_level(capture, "ready"), Level::Info);
}

TEST(TrayStart, AFailedStepUndoesWhatExists) {
  FakeTrayShell filter;
  filter.allow_fails = true;
  EXPECT_FALSE(start_tray(
                   filter, [](TrayAction) {}, nullptr)
                   .has_value());
  // The message filter is set before the icon is made, so the window is all there is to undo.
  EXPECT_EQ(filter.calls.back(), "destroy-window");

  FakeTrayShell menu;
  menu.menu_fails = true;
  EXPECT_FALSE(start_tray(
                   menu, [](TrayAction) {}, nullptr)
                   .has_value());
  // The menu comes after the window and the icon, so both are undone.
  EXPECT_THAT(std::vector(menu.calls.end() - 2, menu.calls.end()),
              ElementsAre("destroy-window", "destroy-icon"));
  // The failure comes before the attach, so the window never pointed to a host.
  EXPECT_EQ(menu.user_data, nullptr);
}

TEST(TrayStart, DestroyTearsDownInOrderAndStopsTheMeter) {
  Started tray;
  // Kept in locals so that both objects can still be read once the handle is gone.
  const auto link = tray.handle->link();
  const auto status = tray.handle->status();
  {
    // The block ends the lock before the teardown, which changes the same link.
    const std::lock_guard lock(link->mutex);
    link->control_window = 0x900;
    link->meter_rect = ScreenRect{1, 2, 3, 4};
  }
  tray.shell.calls.clear();
  tray.handle.reset();
  // The record is detached before the window is destroyed, so messages sent during the destruction
  // find no host.
  EXPECT_THAT(tray.shell.calls, ElementsAre("kill-timer", "notify delete", "detach", "destroy-menu",
                                            "destroy-window", "destroy-icon"));
  // The meter is told to stop before anything else is posted.
  EXPECT_EQ(tray.shell.posts.front(), (FakeTrayShell::Post{0x900, kMeterStop}));
  EXPECT_TRUE(link->stopped);
  EXPECT_EQ(link->host_window, 0u);
  EXPECT_FALSE(link->meter_rect.has_value());
  EXPECT_EQ(status->host_window, 0u);
  EXPECT_EQ(tray_host_window(), 0u);
}

TEST(TrayRegistration, RetriesFastSixTimesThenSlowlyWithOneWarning) {
  DiagnosticsCapture capture;
  Started tray(/*add_fails=*/true);
  // The start is the first attempt and the eight ticks are eight more. The delay doubles six times
  // over, from 250 to 8000 ms, and then stays at 30000.
  for (int i = 0; i < 8; ++i) tray.tick();

  EXPECT_THAT(tray.shell.timer_delays,
              ElementsAre(250, 500, 1000, 2000, 4000, 8000, 30000, 30000, 30000));
  std::vector<std::string> attempts;
  // The attempt number stops at 7, as the slow retries are no longer counted.
  for (const int attempt : {1, 2, 3, 4, 5, 6, 7, 7, 7})
    attempts.push_back("reason=startup attempt=" + std::to_string(attempt));
  EXPECT_THAT(messages(capture, "registration-failed"), ElementsAreArray(attempts));
  EXPECT_EQ(only_level(capture, "registration-failed"), Level::Warn);
  // Three attempts ran in the slow phase, yet it is announced once.
  EXPECT_THAT(messages(capture, "registration-recovery-loop"),
              ElementsAre("reason=startup fast_attempts=7 retry_ms=30000"));

  tray.shell.add_fails = false;
  tray.tick();
  EXPECT_THAT(messages(capture, "ready"),
              ElementsAre("native tray icon registered reason=startup attempt=7"));
  EXPECT_EQ(tray.shell.timer_delays.back(), 5000u);
  // Success clears the count, so a later loss starts again with the fast delays.
  EXPECT_EQ(tray.host()->retry_count, 0u);
}

TEST(TrayRegistration, TaskbarCreatedStartsANewCycleAtAttemptOne) {
  DiagnosticsCapture capture;
  Started tray(/*add_fails=*/true);
  // With the start this makes eight attempts, so the host is already in the slow phase.
  for (int i = 0; i < 7; ++i) tray.tick();
  {
    const std::lock_guard lock(tray.handle->link()->mutex);
    tray.handle->link()->control_window = 0x900;
  }
  tray.shell.add_fails = false;
  // Windows sends this message when the taskbar has been created anew and the icons are gone. The
  // host registers at once instead of waiting for its timer.
  EXPECT_EQ(tray.send(taskbar_created()), 0);

  EXPECT_EQ(only_level(capture, "taskbar-created"), Level::Info);
  EXPECT_THAT(messages(capture, "ready"),
              ElementsAre("native tray icon registered reason=taskbar-created attempt=1"));
  // A new taskbar may lie elsewhere, so the meter is asked to lay itself out again.
  EXPECT_EQ(tray.shell.posts.back(), (FakeTrayShell::Post{0x900, kMeterRelayout}));

  // The next cycle warns again once it turns slow.
  tray.shell.add_fails = true;
  EXPECT_EQ(tray.send(taskbar_created()), 0);
  // The message itself made attempt 1, ticks one to six make attempts 2 to 7, and the last one
  // repeats 7 without a second warning.
  for (int i = 0; i < 7; ++i) tray.tick();
  EXPECT_THAT(messages(capture, "registration-recovery-loop"),
              ElementsAre("reason=startup fast_attempts=7 retry_ms=30000",
                          "reason=taskbar-created fast_attempts=7 retry_ms=30000"));
}

TEST(TrayRegistration, AFailedModifyRegistersAgainWithItsReason) {
  DiagnosticsCapture capture;
  Started tray;
  // Only modify is refused; add still works, so the new registration succeeds within the same
  // tick.
  tray.shell.modify_fails = true;
  tray.tick();
  EXPECT_THAT(messages(capture, "icon-update-failed"),
              ElementsAre("reason=health-check; tray icon is unavailable; registering it again"));
  EXPECT_THAT(messages(capture, "ready"),
              ElementsAre("native tray icon registered reason=startup attempt=1",
                          "native tray icon registered reason=health-check attempt=1"));

  // The knob is still set, so this update fails too and registers the icon under its own reason.
  EXPECT_EQ(tray.send(kTrayStatusChanged), 0);
  EXPECT_EQ(messages(capture, "ready").back(),
            "native tray icon registered reason=status-update attempt=1");
}

TEST(TrayRegistration, AFailedSetVersionRemovesTheIconAgain) {
  DiagnosticsCapture capture;
  FakeTrayShell shell;
  shell.set_version_fails = true;
  auto started = start_tray(
      shell, [](TrayAction) {}, nullptr);
  ASSERT_TRUE(started.has_value());
  EXPECT_THAT(messages(capture, "set-version-failed"), ElementsAre("reason=startup attempt=1"));
  // The add had succeeded, so the icon is taken away again before the retry is armed; the delay is
  // the first fast one, as after a failed add. Starting the tray still counts as a success.
  EXPECT_THAT(std::vector(shell.calls.end() - 3, shell.calls.end()),
              ElementsAre("notify set-version", "notify delete", "set-timer 250"));
}

TEST(TrayRegistration, AFailedSetTimerIsLoggedAndChangesNoState) {
  DiagnosticsCapture capture;
  FakeTrayShell shell;
  shell.set_timer_fails = true;
  shell.add_fails = true;
  auto started = start_tray(
      shell, [](TrayAction) {}, nullptr);
  ASSERT_TRUE(started.has_value());
  // The knobs had to be set before the start, so this test goes without Started and fetches the
  // host itself.
  auto* host = static_cast<TrayHost*>(shell.user_data);
  EXPECT_FALSE(host->registered);
  EXPECT_THAT(messages(capture, "maintenance-timer-failed"),
              ElementsAre("purpose=registration-retry delay_ms=250"));
  EXPECT_EQ(only_level(capture, "maintenance-timer-failed"), Level::Error);

  shell.add_fails = false;
  // With no timer running, the taskbar message is what brings the icon back.
  EXPECT_EQ(tray_host_message(host, shell, taskbar_created(), 0, 0), 0);
  // The health check could not be armed either, but the icon stays registered.
  EXPECT_TRUE(host->registered);
  EXPECT_EQ(messages(capture, "maintenance-timer-failed").back(),
            "purpose=health-check delay_ms=5000");
}

TEST(TrayRefresh, AStatusChangeUpdatesTheTooltipAndRedrawsTheMeter) {
  Started tray;
  {
    const std::lock_guard lock(tray.handle->link()->mutex);
    tray.handle->link()->control_window = 0x900;
  }
  post_tray_status(*tray.handle->status(), "Mapping");
  post_tray_status(*tray.handle->status(), kRate | kRunning | 42);
  // The two changes were only recorded as posts; one message handled by the host picks up both.
  EXPECT_EQ(tray.send(kTrayStatusChanged), 0);
  EXPECT_EQ(core::utf16_to_utf8(tray.shell.last_tip), "VORN \u00B7 Mapping \u00B7 042 FPS");
  EXPECT_EQ(tray.shell.posts.back(), (FakeTrayShell::Post{0x900, kMeterRedraw}));
  EXPECT_EQ(tray.handle->link()->meter_word, kRate | kRunning | 42);

  // An unchanged word does not redraw the meter again.
  const std::size_t posts = tray.shell.posts.size();
  EXPECT_EQ(tray.send(kTrayStatusChanged), 0);
  EXPECT_EQ(tray.shell.posts.size(), posts);
}

// The low 16 bits of lparam are the event and the bits above them the icon: 0x1'0400 is event
// 0x0400 of icon 1.
struct CallbackCase {
  const char* name;
  std::uintptr_t lparam;
  std::vector<TrayAction> actions;
  const char* logged;  // the "action" record, or none
};
void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }

class IconCallback : public ::testing::TestWithParam<CallbackCase> {};

TEST_P(IconCallback, DecodesTheEventOfIconOne) {
  DiagnosticsCapture capture;
  Started tray;
  EXPECT_EQ(tray.send(kTrayIconCallback, 0, static_cast<std::intptr_t>(GetParam().lparam)), 0);
  EXPECT_EQ(tray.actions, GetParam().actions);
  if (GetParam().logged == nullptr) {
    EXPECT_TRUE(capture.records("tray", "action").empty());
  } else {
    EXPECT_THAT(messages(capture, "action"), ElementsAre(GetParam().logged));
    EXPECT_EQ(only_level(capture, "action"), Level::Debug);
  }
}

// The same event from icon 2 is dropped, and so is an event of icon 1 that the host has no use
// for; neither leaves a record.
INSTANTIATE_TEST_SUITE_P(
    Events, IconCallback,
    ::testing::Values(CallbackCase{"select", 0x1'0400, {TrayAction::Toggle}, "toggle event=0x0400"},
                      CallbackCase{
                          "key_select", 0x1'0401, {TrayAction::Toggle}, "toggle event=0x0401"},
                      CallbackCase{"other_icon", 0x2'0400, {}, nullptr},
                      CallbackCase{"mouse_move", 0x1'0200, {}, nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The anchor packs two signed 16-bit values, x in the low half and y in the high half.
struct MenuCase {
  const char* name;
  std::optional<ScreenRect> icon_rect;
  std::uintptr_t anchor;
  ScreenPoint point;
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class ContextMenuPoint : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ContextMenuPoint, IsTheIconCentreOrTheSignedAnchor) {
  DiagnosticsCapture capture;
  Started tray;
  tray.shell.icon_rect = GetParam().icon_rect;
  EXPECT_EQ(tray.send(kTrayIconCallback, GetParam().anchor, 0x1'007B), 0);
  EXPECT_EQ(tray.shell.menu_point, GetParam().point);
  EXPECT_THAT(messages(capture, "action"), ElementsAre("context-menu event=0x007B"));
}

// The rectangle wins over the anchor: it is 31 wide and 31 high, half of that is 15, so the centre
// is (4, 115). Without it 0x0320'0640 gives x 0x0640 = 1600 and y 0x0320 = 800. 0xFFFB and 0xFFF6
// are -5 and -10, as on a screen to the left of or above the main one.
INSTANTIATE_TEST_SUITE_P(
    Points, ContextMenuPoint,
    ::testing::Values(MenuCase{"rect_centre", ScreenRect{-11, 100, 20, 131}, 0x0005'0007,
                               ScreenPoint{-11 + 15, 115}},
                      MenuCase{"anchor", std::nullopt, 0x0320'0640, ScreenPoint{1600, 800}},
                      MenuCase{"negative_anchor", std::nullopt, 0xFFF6'FFFB, ScreenPoint{-5, -10}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TrayMenu, TheChoiceSendsItsAction) {
  DiagnosticsCapture capture;
  Started tray;
  tray.shell.calls.clear();
  tray.shell.menu_choice = kMenuOpen;
  show_tray_menu(*tray.host(), tray.shell, {10, 20});
  // The window must be in the foreground while the menu is open, or Windows would not close the
  // menu on a click elsewhere; the empty message posted afterwards belongs to the same rule. The
  // last step gives the keyboard focus back to the notification area.
  EXPECT_THAT(tray.shell.calls, ElementsAre("foreground", "track-menu", "notify set-focus"));
  EXPECT_EQ(tray.shell.posts.back(), (FakeTrayShell::Post{tray.shell.window, kWmNull}));
  tray.shell.menu_choice = kMenuExit;
  show_tray_menu(*tray.host(), tray.shell, {10, 20});
  // A menu closed without a choice sends no action and writes no record, so three menus leave two
  // of each.
  tray.shell.menu_choice = 0;
  show_tray_menu(*tray.host(), tray.shell, {10, 20});

  EXPECT_THAT(tray.actions, ElementsAre(TrayAction::Open, TrayAction::Quit));
  const auto records = capture.records("tray", "menu");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "open");
  EXPECT_EQ(records[0].level, Level::Debug);
  EXPECT_EQ(records[1].message, "exit");
  EXPECT_EQ(records[1].level, Level::Info);
}

TEST(TrayHostMessages, OpenAndTheMeterClicksSendTheirActions) {
  DiagnosticsCapture capture;
  Started tray;
  EXPECT_EQ(tray.send(*tray_open_message()), 0);
  EXPECT_EQ(tray.send(kTrayMeterToggle), 0);
  EXPECT_THAT(tray.actions, ElementsAre(TrayAction::Open, TrayAction::Toggle));
  EXPECT_THAT(messages(capture, "action"), ElementsAre("external open request"));

  // The meter's menu opens at its left and top, and only while it is laid out.
  EXPECT_EQ(tray.send(kTrayMeterMenu), 0);
  // No rectangle is set yet, so the message is handled but opens no menu.
  EXPECT_FALSE(tray.shell.menu_point.has_value());
  {
    const std::lock_guard lock(tray.handle->link()->mutex);
    tray.handle->link()->meter_rect = ScreenRect{1500, 1040, 1540, 1080};
  }
  EXPECT_EQ(tray.send(kTrayMeterMenu), 0);
  EXPECT_EQ(tray.shell.menu_point, (ScreenPoint{1500, 1040}));
}

// A null host is what the window has after the detach. Messages of the tray's own are still
// answered with 0, but without touching the shell.
TEST(TrayHostMessages, AfterDetachOnlyUnrelatedMessagesGoToTheDefault) {
  FakeTrayShell shell;
  for (const std::uint32_t message : {kTrayIconCallback, kTrayStatusChanged, *tray_open_message(),
                                      kTrayMeterToggle, kTrayMeterMenu, taskbar_created()})
    EXPECT_EQ(tray_host_message(nullptr, shell, message, 0, 0x1'0400), 0) << message;
  EXPECT_EQ(tray_host_message(nullptr, shell, kWmTimer, kTrayTimerId, 0), 0);
  // Another timer id is not the tray's, so the message is left to the default handling.
  EXPECT_EQ(tray_host_message(nullptr, shell, kWmTimer, 7, 0), std::nullopt);
  EXPECT_EQ(tray_host_message(nullptr, shell, 0x0010, 0, 0), std::nullopt);
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_TRUE(shell.posts.empty());
}

}  // namespace
}  // namespace vorn::tray_host
