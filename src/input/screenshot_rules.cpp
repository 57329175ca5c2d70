/*
 * Decides from its arguments alone whether a key event is a screenshot shortcut, which mouse
 * buttons are held, how two session modes combine and when the clipping overlay counts as closed,
 * with the tracker that step_tracker updates in place as the one state carried between calls.
 */
#include "input/screenshot_rules.h"

#include "input/guard_rules.h"

namespace vorn::input {

// Clearing bit 4 maps 0x104 onto 0x100, while the key-up messages 0x101 and 0x105 still differ, so
// one comparison accepts both key-down forms.
bool is_screenshot_shortcut(std::uint32_t message, std::uint32_t vk_code, const KeyDown& key_down) {
  // WM_KEYDOWN 0x100 and WM_SYSKEYDOWN 0x104.
  if ((message & ~std::uint32_t{4}) != 0x100) return false;
  if (vk_code == virtual_key::kSnapshot) return true;
  return vk_code == virtual_key::kS &&
         (key_down(virtual_key::kLWin) || key_down(virtual_key::kRWin)) &&
         (key_down(virtual_key::kLShift) || key_down(virtual_key::kRShift));
}

HeldButtons held_mouse_buttons(const KeyDown& key_down) {
  HeldButtons held = 0;
  if (key_down(virtual_key::kLButton)) held |= held_button::kLeft;
  if (key_down(virtual_key::kRButton)) held |= held_button::kRight;
  if (key_down(virtual_key::kMButton)) held |= held_button::kMiddle;
  if (key_down(virtual_key::kXButton1)) held |= held_button::kX1;
  if (key_down(virtual_key::kXButton2)) held |= held_button::kX2;
  return held;
}

ScreenshotMode merge_modes(ScreenshotMode running, ScreenshotMode arriving) {
  if (running == ScreenshotMode::kCaptured || arriving == ScreenshotMode::kCaptured)
    return ScreenshotMode::kCaptured;
  if (running == ScreenshotMode::kNeither && arriving == ScreenshotMode::kNeither)
    return ScreenshotMode::kNeither;
  return ScreenshotMode::kMovedToTarget;
}

OverlayDecision step_tracker(OverlayTracker& tracker, core::TimePoint started, core::TimePoint now,
                             screenshot::OverlayState overlay) {
  if (tracker.decision != OverlayDecision::kUndecided) return tracker.decision;
  switch (overlay) {
    // An unknown reading restarts the 100 ms count but leaves seen as it was.
    case screenshot::OverlayState::kUnknown: tracker.absent_since.reset(); break;
    case screenshot::OverlayState::kUp:
      tracker.seen = true;
      tracker.absent_since.reset();
      break;
    case screenshot::OverlayState::kGone:
      if (tracker.seen) {
        // The first absent tick only starts the clock: absent at 0, 50 and 100 ms closes on the
        // third tick.
        if (!tracker.absent_since) tracker.absent_since = now;
        if (now - *tracker.absent_since >= kOverlayGoneFor)
          tracker.decision = OverlayDecision::kClosed;
      } else if (now - started >= kOverlayAppearsWithin) {
        // Needs an absent reading, so an unknown state after 5 s decides nothing yet.
        tracker.decision = OverlayDecision::kNeverAppeared;
      }
      break;
  }
  return tracker.decision;
}

}  // namespace vorn::input
