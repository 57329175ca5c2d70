/*
 * Pins the decision rules behind a screenshot session without real keys, buttons or clock: key
 * state is passed in as a callable, and time as offsets from a fixed start. The shortcut rule, the
 * merging of modes and the packing of held buttons are checked as single calls. The overlay tests
 * instead feed one OverlayTracker a series of observations, so the order and times of their steps
 * matter: each decision builds on what earlier ticks left in the tracker.
 */
#include "input/screenshot_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorn::input {
namespace {

using namespace std::chrono_literals;
using screenshot::OverlayState;

struct ShortcutCase {
  const char* name;
  std::uint32_t message;
  std::uint32_t vk_code;
  // Keys held besides vk_code; no row lists the pressed key itself here.
  std::set<std::uint32_t> down;
  bool shortcut;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShortcutCase; failures then show the row's name.
void PrintTo(const ShortcutCase& c, std::ostream* out) { *out << c.name; }

class ScreenshotShortcut : public testing::TestWithParam<ShortcutCase> {};

TEST_P(ScreenshotShortcut, IsRecognised) {
  const ShortcutCase& c = GetParam();
  const KeyDown key_down = [&](std::uint32_t vk) { return c.down.contains(vk); };
  EXPECT_EQ(is_screenshot_shortcut(c.message, c.vk_code, key_down), c.shortcut);
}

// Windows sends the "sys" messages while Alt is held, so Alt with Print Screen arrives as 0x104
// rather than 0x100.
constexpr std::uint32_t kKeyDown = 0x100, kKeyUp = 0x101, kSysKeyDown = 0x104, kSysKeyUp = 0x105;
using namespace virtual_key;

// Only a key going down counts, and S needs both a Win and a Shift key, from either side of the
// keyboard.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenshotShortcut,
    testing::Values(ShortcutCase{"print_screen", kKeyDown, kSnapshot, {}, true},
                    ShortcutCase{"print_screen_with_alt", kSysKeyDown, kSnapshot, {}, true},
                    ShortcutCase{"print_screen_up", kKeyUp, kSnapshot, {}, false},
                    ShortcutCase{"print_screen_sys_up", kSysKeyUp, kSnapshot, {}, false},
                    ShortcutCase{"left_win_left_shift_s", kKeyDown, kS, {kLWin, kLShift}, true},
                    ShortcutCase{"right_win_right_shift_s", kKeyDown, kS, {kRWin, kRShift}, true},
                    ShortcutCase{"left_win_right_shift_s", kKeyDown, kS, {kLWin, kRShift}, true},
                    ShortcutCase{"win_shift_s_up", kKeyUp, kS, {kLWin, kLShift}, false},
                    ShortcutCase{"s_with_win_only", kKeyDown, kS, {kLWin}, false},
                    ShortcutCase{"s_with_shift_only", kKeyDown, kS, {kRShift}, false},
                    ShortcutCase{"s_alone", kKeyDown, kS, {}, false},
                    ShortcutCase{
                        "other_key_with_win_shift", kKeyDown, 0x41, {kLWin, kLShift}, false}));

TEST(ScreenshotModes, MergeFavoursTheCaptureThenTheMove) {
  using enum ScreenshotMode;
  struct Case {
    ScreenshotMode running, arriving, merged;
  };
  // The stronger mode wins whichever side it comes from: kCaptured over kMovedToTarget over
  // kNeither.
  for (const Case c :
       {Case{kCaptured, kNeither, kCaptured}, Case{kNeither, kCaptured, kCaptured},
        Case{kMovedToTarget, kCaptured, kCaptured}, Case{kMovedToTarget, kNeither, kMovedToTarget},
        Case{kNeither, kMovedToTarget, kMovedToTarget}, Case{kNeither, kNeither, kNeither},
        Case{kMovedToTarget, kMovedToTarget, kMovedToTarget}})
    EXPECT_EQ(merge_modes(c.running, c.arriving), c.merged)
        << int(c.running) << " + " << int(c.arriving);
}

TEST(ScreenshotModes, HeldButtonsReadAllFive) {
  const std::set<std::uint32_t> down{kLButton, kMButton, kXButton2};
  // One bit per button: left 1, right 2, middle 4, first X button 8, second 16. The two masks, 21
  // and 10, share no bit and together cover all five.
  EXPECT_EQ(held_mouse_buttons([&](std::uint32_t vk) { return down.contains(vk); }), 1 | 4 | 16);
  EXPECT_EQ(held_mouse_buttons([](std::uint32_t vk) { return vk == kRButton || vk == kXButton1; }),
            2 | 8);
  EXPECT_EQ(held_mouse_buttons([](std::uint32_t) { return false; }), 0);
}

// One tick after another on a clock that starts at `start`.
struct Ticks {
  // Well away from the clock's zero, so measuring from zero instead of from start would exceed the
  // five-second limit at once.
  core::TimePoint start = core::TimePoint{} + 1h;
  OverlayTracker tracker;
  OverlayDecision at(core::Duration since_start, OverlayState overlay) {
    return step_tracker(tracker, start, start + since_start, overlay);
  }
};

TEST(OverlayTracker, ClosesAfterTheOverlayWasGoneFor100Ms) {
  Ticks t;
  EXPECT_EQ(t.at(0ms, OverlayState::kGone), OverlayDecision::kUndecided);
  EXPECT_EQ(t.at(50ms, OverlayState::kUp), OverlayDecision::kUndecided);
  EXPECT_EQ(t.at(100ms, OverlayState::kGone), OverlayDecision::kUndecided);
  EXPECT_EQ(t.at(199ms, OverlayState::kGone), OverlayDecision::kUndecided);
  // The absence runs from the first gone tick after the sighting, at 100 ms: 199 ms makes 99 ms,
  // 200 ms makes the full 100.
  EXPECT_EQ(t.at(200ms, OverlayState::kGone), OverlayDecision::kClosed);
  // Decided: later states change nothing.
  EXPECT_EQ(t.at(250ms, OverlayState::kUp), OverlayDecision::kClosed);
  EXPECT_EQ(t.at(300ms, OverlayState::kUnknown), OverlayDecision::kClosed);
}

TEST(OverlayTracker, AnUnknownOrReturningOverlayRestartsTheAbsence) {
  for (const OverlayState between : {OverlayState::kUnknown, OverlayState::kUp}) {
    Ticks t;
    (void)t.at(0ms, OverlayState::kUp);
    (void)t.at(10ms, OverlayState::kGone);
    (void)t.at(60ms, between);
    EXPECT_EQ(t.tracker.absent_since, std::nullopt);
    EXPECT_EQ(t.at(100ms, OverlayState::kGone), OverlayDecision::kUndecided);
    // This step proves the restart: counted from the first gone tick at 10 ms, the absence would
    // already be 189 ms long.
    EXPECT_EQ(t.at(199ms, OverlayState::kGone), OverlayDecision::kUndecided) << int(between);
    EXPECT_EQ(t.at(200ms, OverlayState::kGone), OverlayDecision::kClosed);
  }
}

TEST(OverlayTracker, NeverAppearedAfterFiveSeconds) {
  Ticks t;
  EXPECT_EQ(t.at(4990ms, OverlayState::kGone), OverlayDecision::kUndecided);
  // The limit is inclusive, and a late overlay at 5050 ms cannot undo the decision.
  EXPECT_EQ(t.at(5000ms, OverlayState::kGone), OverlayDecision::kNeverAppeared);
  EXPECT_EQ(t.at(5050ms, OverlayState::kUp), OverlayDecision::kNeverAppeared);
}

TEST(OverlayTracker, UnknownAloneNeverDecides) {
  Ticks t;
  // A minute is far past the limit, but an unknown state is evidence neither of presence nor of
  // absence.
  EXPECT_EQ(t.at(60s, OverlayState::kUnknown), OverlayDecision::kUndecided);
  EXPECT_FALSE(t.tracker.seen);
  // Once the overlay was seen, five seconds no longer count.
  (void)t.at(61s, OverlayState::kUp);
  EXPECT_EQ(t.at(62s, OverlayState::kGone), OverlayDecision::kUndecided);
}

}  // namespace
}  // namespace vorn::input
