#pragma once

// The owner thread's side of a guard (guard_thread.cpp): its state and the environment it
// works on, thread-locals shared by the guard (input_guard.cpp) and its screenshot sessions
// (screenshot_mode.cpp). Only the owner thread touches them.

#include <optional>

#include "core/thread_slot.h"
#include "input/input_guard.h"
#include "input/screenshot_rules.h"

namespace vorn::input {

struct GuardThreadState {
  Rect target;
  Rect source;
  Point captured_position;  // target-local pixels
  std::uint64_t token = 0;
  WindowHandle window = 0;
  HookHandle mouse_hook = 0;
  HookHandle keyboard_hook = 0;
  RectMapping target_to_source;
  RectMapping source_to_target;
  bool move_pending = false;
  bool captured = false;
  std::uint8_t held_buttons = 0;
  std::optional<ScreenshotSession> screenshot_session;
};

// This thread's guard, none while it has not started one.
core::ThreadSlot<GuardThreadState>& thread_guard();

// The environment of the guard this thread last started; the process's own before that.
const GuardEnvironment& environment();
void set_environment(GuardEnvironment environment);
void reset_environment();
inline InputGuardShared& shared() { return *environment().shared; }
inline CursorApi& cursor_api() { return *environment().cursor; }
inline InputApi& input_api() { return *environment().input; }

inline bool holds_capture(const GuardThreadState& guard) {
  return guard.captured && shared().capture_owner.load() == guard.window;
}

}  // namespace vorn::input
