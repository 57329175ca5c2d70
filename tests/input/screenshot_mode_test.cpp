// Screenshot sessions over fake calls, on the test thread as the guard's owner: what the
// shortcut, the timer and the raw edge step do, and how a session ends.

#include "input/screenshot_mode.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fake_cursor_api.h"
#include "fake_input_api.h"
#include "input/input_guard.h"
#include "support/manual_clock.h"

namespace vorn::input {
namespace {

using namespace std::chrono_literals;
using screenshot::OverlayState;

constexpr WindowHandle kWindow = 0x100;
constexpr Rect kTarget{0, 0, 1920, 1080};
constexpr Rect kSource{1920, 0, 3840, 1080};
constexpr Rect kNeighbour{3840, 0, 7360, 1800};
constexpr std::uint32_t kKeyDown = 0x100, kWmInput = 0xFF, kWmDisplayChange = 0x7E;

class SessionOverFakes : public testing::Test {
 protected:
  void start(std::vector<Rect> monitors = {kTarget, kSource, kNeighbour}) {
    GuardEnvironment env{shared_.get(), &cursor_,
                         &input_,       [monitors] { return monitors; },
                         &clock_,       [this] { return overlay_; }};
    auto started = InputGuard::start(kWindow, kTarget, kSource, 0, std::move(env));
    ASSERT_TRUE(started.has_value()) << started.error();
    guard_.emplace(std::move(*started));
  }
  void TearDown() override { guard_.reset(); }

  // The shortcut's key-down at `time`; the key always goes on.
  void print_screen(std::uint32_t time = 100) {
    EXPECT_EQ(keyboard_hook(0, kKeyDown, {0x2C, 0, 0, time, 0}), HookAction::kPass);
  }
  void tick() { ASSERT_TRUE(handle_window_message(kWmTimer, kScreenshotTimerId, 0)); }
  // Overlay seen, gone, and 100 ms later decided.
  void overlay_closes() {
    overlay_ = OverlayState::kUp;
    tick();
    overlay_ = OverlayState::kGone;
    tick();
    clock_.advance(100ms);
  }
  std::uint64_t pause_count() {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.screenshot_pause_count;
  }
  bool navigating() {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.screenshot_navigation.has_value();
  }

  std::unique_ptr<InputGuardShared> shared_ = std::make_unique<InputGuardShared>();
  testing_fakes::FakeCursorApi cursor_;
  testing_fakes::FakeInputApi input_;
  test::ManualClock clock_;
  OverlayState overlay_ = OverlayState::kGone;
  std::optional<InputGuard> guard_;
};

TEST_F(SessionOverFakes, TheShortcutSetsOneTimerAndThePauseEndsWithTheSession) {
  start();
  cursor_.position = {2880, 540};
  print_screen();
  EXPECT_EQ(input_.timers,
            (std::vector<testing_fakes::FakeInputApi::Timer>{{kWindow, kScreenshotTimerId, 50}}));
  EXPECT_EQ(cursor_.position, (Point{960, 540}));
  EXPECT_EQ(cursor_.clip, kTarget);
  EXPECT_EQ(pause_count(), 1u);
  // Win+Shift+S during the session: the same session, no second timer or pause.
  input_.keys_down = {0x5C, 0xA0};
  EXPECT_EQ(keyboard_hook(0, kKeyDown, {0x53, 0, 0, 200, 0}), HookAction::kPass);
  EXPECT_EQ(input_.timers.size(), 1u);
  EXPECT_EQ(pause_count(), 1u);
  input_.keys_down.clear();

  overlay_closes();
  tick();
  EXPECT_EQ(pause_count(), 0u);
  EXPECT_FALSE(navigating());
  EXPECT_EQ(input_.killed_timers,
            (std::vector<std::pair<WindowHandle, std::uint64_t>>{{kWindow, kScreenshotTimerId}}));
  EXPECT_EQ(cursor_.position, (Point{2880, 540}));
  EXPECT_EQ(cursor_.clip, (Rect{1920, 0, 7360, 1800}));  // the allowed monitors' bounding box
}

TEST_F(SessionOverFakes, RawPushesOverTheEdgeCountOnlyAfterTheShortcut) {
  start();
  cursor_.position = {2880, 540};
  print_screen(100);
  ASSERT_TRUE(navigating());
  ASSERT_FALSE(input_.registrations.empty());
  EXPECT_EQ(input_.registrations.back(), (std::pair<WindowHandle, std::uint32_t>{kWindow, 0x100}));
  cursor_.position = {1919, 540};
  input_.raw = {48, kRimTypeMouse, 0, 0, 3, 0};
  input_.message_time = 100;  // queued with the shortcut: no transition
  ASSERT_TRUE(handle_window_message(kWmInput, 0, 1));
  EXPECT_EQ(cursor_.position, (Point{1919, 540}));
  input_.message_time = 101;
  ASSERT_TRUE(handle_window_message(kWmInput, 0, 1));
  EXPECT_TRUE(contains(kNeighbour, cursor_.position));
  EXPECT_EQ(cursor_.clip, kNeighbour);
  // A second push in the same message time is the same transition.
  cursor_.position = {kNeighbour.right - 1, 540};
  ASSERT_TRUE(handle_window_message(kWmInput, 0, 1));
  EXPECT_EQ(cursor_.position, (Point{kNeighbour.right - 1, 540}));
}

TEST_F(SessionOverFakes, WithoutNavigationTheCursorGoesStraightToTheSourcePoint) {
  start({});  // no displays read: no map, no navigation
  cursor_.position = {2880, 540};
  print_screen();
  EXPECT_FALSE(navigating());
  EXPECT_EQ(cursor_.position, (Point{960, 540}));
  cursor_.position = {480, 270};  // the user moved on the target meanwhile
  overlay_closes();
  tick();
  EXPECT_EQ(cursor_.position, (Point{1920 + 480, 270}));  // same size: one to one
  // Moves queued before the return count as stale.
  EXPECT_EQ(shared_->suppress_mark.load(), cursor_.tick + 1);
  EXPECT_EQ(pause_count(), 0u);
}

TEST_F(SessionOverFakes, AfterFiveSecondsOnlyACursorOnTheOwnMirrorIsTakenBack) {
  for (const WindowHandle under_cursor : {kWindow, WindowHandle{0x200}}) {
    start({});  // no navigation: only a finish moves the cursor
    cursor_.position = {2880, 540};
    print_screen();
    input_.window_under_cursor = under_cursor;
    clock_.advance(5s);
    tick();
    EXPECT_EQ(pause_count(), 0u);
    EXPECT_EQ(cursor_.position, (under_cursor == kWindow ? Point{2880, 540} : Point{960, 540}))
        << under_cursor;
    guard_.reset();
  }
}

TEST_F(SessionOverFakes, ACaptureElsewhereEndsTheSessionAtTheNextTick) {
  start();
  cursor_.position = {2880, 540};
  print_screen();
  // Another guard's capture took hold and ended meanwhile.
  shared_->capture_generation.fetch_add(1);
  tick();
  EXPECT_EQ(pause_count(), 0u);
  EXPECT_EQ(input_.killed_timers.size(), 1u);
  // Ended, not finished: the cursor is mapped back by the resumed boundary.
  EXPECT_TRUE(contains(kSource, cursor_.position));
}

TEST_F(SessionOverFakes, UnknownOverlayWaitsButNotPastNeverAppeared) {
  start();
  cursor_.position = {2880, 540};
  print_screen();
  overlay_closes();
  overlay_ = OverlayState::kUnknown;
  tick();
  EXPECT_EQ(pause_count(), 1u);  // decided closed, but the overlay may be back: wait

  overlay_ = OverlayState::kGone;
  print_screen(300);  // restarts the clocks
  clock_.advance(5s);
  overlay_ = OverlayState::kUnknown;
  tick();
  EXPECT_EQ(pause_count(), 1u);  // unknown decides nothing
  overlay_ = OverlayState::kGone;
  tick();
  overlay_ = OverlayState::kUnknown;
  tick();
  EXPECT_EQ(pause_count(), 0u);  // never appeared: unknown now ends it
}

TEST_F(SessionOverFakes, ADisplayChangeEndsTheSessionAndItsEdgeInput) {
  start();
  cursor_.position = {2880, 540};
  print_screen();
  ASSERT_TRUE(navigating());
  ASSERT_TRUE(handle_window_message(kWmDisplayChange, 0, 0));
  EXPECT_FALSE(navigating());
  EXPECT_EQ(pause_count(), 0u);
  EXPECT_EQ(input_.registrations.back(), (std::pair<WindowHandle, std::uint32_t>{0, kRideVRemove}));
  EXPECT_EQ(input_.killed_timers.size(), 1u);
}

TEST_F(SessionOverFakes, DropEndsARunningSession) {
  start();
  cursor_.position = {2880, 540};
  print_screen();
  testing::internal::CaptureStderr();
  guard_.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(pause_count(), 0u);
  EXPECT_FALSE(navigating());
  EXPECT_EQ(input_.killed_timers.size(), 1u);
}

TEST_F(SessionOverFakes, AFailedNavigationClipLeavesTheSessionWithoutNavigation) {
  start();
  cursor_.position = {2880, 540};
  cursor_.fail_clip = 5;
  testing::internal::CaptureStderr();
  print_screen();
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings.find("warning: screenshot boundary pause failed: ClipCursor"), 0u) << warnings;
  EXPECT_NE(warnings.find("\nwarning: screenshot navigation clip failed: ClipCursor"),
            std::string::npos)
      << warnings;
  EXPECT_FALSE(navigating());
  EXPECT_EQ(pause_count(), 1u);
  EXPECT_EQ(cursor_.position, (Point{960, 540}));
  cursor_.fail_clip.reset();
}

TEST_F(SessionOverFakes, AFailedHandoffEndsTheSessionAtOnce) {
  start();
  cursor_.position = {2880, 540};
  cursor_.fail_set_pos = 5;
  testing::internal::CaptureStderr();
  print_screen();
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings.rfind("warning: cursor handoff failed: ", 0), 0u) << warnings;
  EXPECT_EQ(pause_count(), 0u);
  EXPECT_EQ(input_.killed_timers.size(), 1u);
  cursor_.fail_set_pos.reset();
}

}  // namespace
}  // namespace vorn::input
