#pragma once

// The rules of screenshot mode that make no system call (screenshot_rules.cpp): the shortcut,
// the session record and its mode merge, and the overlay tracker's step.

#include <cstdint>
#include <functional>
#include <optional>

#include "core/clock.h"
#include "input/navigation.h"
#include "input/screenshot/overlay_detector.h"

namespace vorn::input {

// The session timer on the guard's mirror window: WM_TIMER with this identifier every 50 ms.
constexpr std::uint64_t kScreenshotTimerId = 0x564F524E;
constexpr std::uint32_t kScreenshotTimerMs = 50;
constexpr std::uint32_t kWmTimer = 0x113;

namespace virtual_key {
constexpr std::uint32_t kLButton = 0x01, kRButton = 0x02, kMButton = 0x04, kXButton1 = 0x05,
                        kXButton2 = 0x06, kSnapshot = 0x2C, kS = 0x53, kLWin = 0x5B, kRWin = 0x5C,
                        kLShift = 0xA0, kRShift = 0xA1;
}  // namespace virtual_key

// Whether a key is down now (GetAsyncKeyState's high bit).
using KeyDown = std::function<bool(std::uint32_t vk_code)>;

// A key-down of Print Screen, or of S while a Windows key and a Shift key are down.
bool is_screenshot_shortcut(std::uint32_t message, std::uint32_t vk_code, const KeyDown& key_down);
// The five mouse buttons as held-button bits (1 left .. 16 second X).
HeldButtons held_mouse_buttons(const KeyDown& key_down);

enum class ScreenshotMode : std::uint8_t {
  kMovedToTarget = 0,  // the cursor was on this guard's virtual monitor and went to its target
  kCaptured = 1,       // this guard held the mouse capture, released for the screenshot
  kNeither = 2,
};
// A shortcut during a running session: captured wins, then moved; neither only when both are.
ScreenshotMode merge_modes(ScreenshotMode running, ScreenshotMode arriving);

enum class OverlayDecision : std::uint8_t { kClosed = 1, kNeverAppeared = 2, kUndecided = 3 };

struct OverlayTracker {
  std::optional<core::TimePoint> absent_since;
  bool seen = false;
  OverlayDecision decision = OverlayDecision::kUndecided;
  friend bool operator==(const OverlayTracker&, const OverlayTracker&) = default;
};

constexpr core::Duration kOverlayGoneFor = std::chrono::milliseconds(100);
constexpr core::Duration kOverlayAppearsWithin = std::chrono::seconds(5);

// One tick of the tracker: closed once the overlay was seen and then gone for 100 ms, never
// appeared once 5 s passed from `started` without it; an unknown state clears "absent since".
// A decision stays once made.
OverlayDecision step_tracker(OverlayTracker& tracker, core::TimePoint started, core::TimePoint now,
                             screenshot::OverlayState overlay);

struct ScreenshotSession {
  core::TimePoint started;
  OverlayTracker tracker;
  std::uint64_t generation = 0;  // the capture generation before the timer was set
  ScreenshotMode mode = ScreenshotMode::kNeither;
};

}  // namespace vorn::input
