#pragma once

// Screenshot mode (screenshot_mode.cpp): a screenshot shortcut lifts the guard's boundary while
// the screen-clipping overlay is up. The cursor goes to the target display, travels over the
// monitors as the user sees them, and when the overlay has closed (or never appeared) returns,
// or the capture the shortcut released comes back. Everything here runs on the owner thread
// of the guard involved; the functions taking InputGuardShared run with its mutex held.

#include <cstdint>

#include "input/guard_shared.h"
#include "input/input_api.h"
#include "input/screenshot_rules.h"

namespace vorn::input {

// True when a session runs: a new one, or the running one with its clocks restarted.
bool start_screenshot_session(ScreenshotMode mode);
// Lets the cursor travel over what the user sees; moves stamped up to `event_time` are dropped.
void begin_screenshot_navigation(std::uint32_t event_time);
// WM_TIMER with kScreenshotTimerId.
void handle_screenshot_timer();
// Returns the cursor, or the capture, to the virtual monitor. `captured_candidate` is
// target-local; `cursor` is where the timer found the cursor.
void finish_screenshot_session(Point captured_candidate, Point source_point, Point cursor);
// Removes this thread's session and its timer; whether there was one.
bool remove_screenshot_session();
void end_screenshot_session();
// With `ended`: one session fewer, and the normal boundary back once none runs.
void resume_after_screenshot(bool ended);

void drop_screenshot_navigation(InputGuardShared& shared);
void drop_navigation_raw_input(InputGuardShared& shared);
void clear_screenshot_busy(WindowHandle window);

// The mouse hook's navigation step: true when the event is dropped.
bool navigate_mouse_event(std::uint32_t message, const MouseHookEvent& event);
// The raw-input edge step for relative motion.
void step_raw_edge(std::int32_t dx, std::int32_t dy);

}  // namespace vorn::input
