#pragma once

// The quick-access window as the notification area's flyout: shown beside the taskbar meter or
// the icon, moved again after every page change, and the launch intro's steps on the first show.
// flyout.cpp holds what every build shares; flyout_qt.cpp acts on the window, and the
// windowless build (flyout_none.cpp) has no window to act on.

#include <thread>

#include "core/clock.h"
#include "ui/ui_context.h"
#include "win32_flyout/flyout.h"

namespace vorn::ui {

// When the intro's steps 1 to 17 come after a show that plays it, and when the overlay goes.
core::Duration launch_intro_step_delay(int step);
inline constexpr core::Duration kLaunchIntroHideDelay = std::chrono::milliseconds(2660);
inline constexpr int kLaunchIntroSteps = 17;

// Places the window after the event being handled has returned: a 0 ms single-shot timer of
// `context.timers` that runs reposition_flyout. Page handlers call it after changing the page.
void schedule_flyout_reposition(const UiContext& context);

// On the UI thread while the window exists: places it beside the anchor and asks for a redraw.
void reposition_flyout(const UiContext& context);

// Shows the window as the flyout; with `play_intro` the launch intro plays over it. Failures
// are logged.
void show_flyout(const UiContext& context, bool play_intro);

// The timers of every intro played so far do nothing from now on: the user declined the intro.
// Any thread may call it.
void cancel_launch_intro_timers();

// Posted by the mouse hook: on the UI thread, hides a shown window when the press at `point` was
// on the desktop, a taskbar or a maximised or full-screen window.
void dismiss_flyout(const WindowHandle& window, std::thread::id ui_thread,
                    win32_flyout::ScreenPoint point);

// The hook of the UI start, made on the UI thread before the shared cells exist: each press
// posts dismiss_flyout to the UI loop.
std::expected<win32_flyout::FlyoutHook, platform::SystemError> install_ui_flyout_hook(
    WindowHandle window);

}  // namespace vorn::ui
