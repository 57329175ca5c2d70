#pragma once

// The input guards' process-wide record (guard_shared.cpp): what every guard of the process
// shares behind one mutex, and the atomic words the hooks read without it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "input/boundary.h"
#include "input/navigation.h"

namespace vorn::input {

// The clip the guard keeps and the one it gives back.
struct CursorClipState {
  static constexpr std::uint8_t kNothingSaved = 2;
  static constexpr std::uint8_t kSavedUnrestricted = 1;  // bit 0 of a saved state

  bool guard_clip_active = false;
  Rect guard_clip;  // what the guard last set
  Rect saved_prior_clip;
  std::uint8_t saved_state = kNothingSaved;
  friend bool operator==(const CursorClipState&, const CursorClipState&) = default;
};

// The fields behind InputGuardShared's mutex.
struct GuardSharedState {
  // Screenshot mode's return of the cursor, and the window that runs it.
  bool screenshot_return_busy = false;
  WindowHandle screenshot_return_window = 0;
  // Screenshot mode's raw-input registration for edge navigation, and its window.
  bool navigation_raw_input = false;
  WindowHandle navigation_raw_input_window = 0;
  std::vector<GuardRegistration> registrations;  // at most one per window
  std::vector<Rect> monitor_rects;
  bool monitors_known = false;
  std::uint64_t screenshot_pause_count = 0;             // screenshot sessions in progress
  std::shared_ptr<const NavigationMap> navigation_map;  // replaced whole on every rebuild
  std::optional<ScreenshotNavigation> screenshot_navigation;
  CursorClipState cursor_clip;
  std::optional<Rect> capture_clip;  // the capturing guard's virtual monitor
};

struct InputGuardShared {
  std::mutex mutex;
  GuardSharedState state;
  // Raised around every cursor placement the guard makes itself.
  std::atomic<std::int64_t> self_injection_depth{0};
  // Tick count up to which queued mouse events count as stale; 0 = never.
  std::atomic<std::uint64_t> suppress_mark{0};
  // Counts the captures that took hold.
  std::atomic<std::uint64_t> capture_generation{0};
  // The window of the guard that captures, 0 when none; changed only by swap and
  // compare-and-swap, so a release never clears another guard's capture.
  std::atomic<WindowHandle> capture_owner{0};
};

// The process's record: created empty on first use, never freed (hooks may run late).
InputGuardShared& input_guard_shared();

// Forgets the screenshot navigation and the record of its raw-input registration (mutex held).
void forget_screenshot_navigation(GuardSharedState& state);

// Rebuilds the navigation map from the registrations and monitors (mutex held).
void rebuild_navigation_map(GuardSharedState& state);

}  // namespace vorn::input
