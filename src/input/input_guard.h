#pragma once

// The input guard of one mirror window (input_guard.cpp): the low-level hooks that keep the
// cursor off the covered displays and tell the guard's own injected input from everyone
// else's, and the mouse capture that a click on the mirror starts. The state of a guard lives
// on its owner thread; every guard of the process shares InputGuardShared. After a successful
// start every problem is a "warning: " line and the guard carries on.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "input/cursor_api.h"
#include "input/guard_shared.h"
#include "input/input_api.h"
#include "input/screenshot/overlay_detector.h"

namespace vorn::input {

// What a guard works on: the process's record and calls, or fakes in tests.
struct GuardEnvironment {
  InputGuardShared* shared = nullptr;
  CursorApi* cursor = nullptr;
  InputApi* input = nullptr;
  // The active displays' desktop rectangles; empty when they cannot be read.
  std::function<std::vector<Rect>()> read_monitors;
  // Screenshot sessions' clock and overlay detector.
  core::Clock* clock = &core::steady_clock();
  std::function<screenshot::OverlayState()> overlay_state = [] {
    return screenshot::screenshot_overlay_state();
  };
};
GuardEnvironment system_guard_environment();

class InputGuard {
 public:
  // On the owner thread, after the mirror window is shown. Fails only before anything stays
  // installed: a bad rectangle or mapping, no random token, a hook that cannot be set.
  static std::expected<InputGuard, std::string> start(
      WindowHandle window, const Rect& target, const Rect& source, std::uintptr_t module,
      GuardEnvironment environment = system_guard_environment());

  InputGuard(InputGuard&& other) noexcept : active_(other.active_) { other.active_ = false; }
  InputGuard& operator=(InputGuard&& other) noexcept;
  InputGuard(const InputGuard&) = delete;
  InputGuard& operator=(const InputGuard&) = delete;
  ~InputGuard() { drop(); }

  // Gives back the boundary and the capture, then removes the hooks; never fails.
  void drop();

 private:
  InputGuard() : active_(true) {}
  bool active_;
};

enum class HookAction : std::uint8_t { kPass, kDrop };

// The hook procedures' bodies; their backend passes an event on unless told to drop it.
HookAction mouse_hook(int code, std::uint32_t message, const MouseHookEvent& event);
// Watches for screenshot shortcuts (screenshot_mode.cpp); every key passes on.
HookAction keyboard_hook(int code, std::uint32_t message, const KeyboardHookEvent& event);

// The mirror window procedure's first call: true when the guard handled the message
// (WM_TIMER only with the screenshot session's identifier).
bool handle_window_message(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam);
// Once per pump step: injects the captured cursor's pending move, at most one.
void flush_captured_move();
// Ends this thread's capture, releasing held buttons on the source first; with
// `return_cursor` puts the cursor back on the allowed monitors. Whether it moved the cursor.
bool release_capture(bool return_cursor);
// The process-wide half of a release: only when `window` still owns the capture.
bool end_capture(WindowHandle window);
// RegisterRawInputDevices for the mouse, towards `target` (0: none).
std::expected<void, std::string> register_raw_mouse(WindowHandle target, std::uint32_t flags);

}  // namespace vorn::input
