#include "ui/flyout.h"

namespace vorn::ui {

// The windowless build has no flyout to place, show or hide.
void reposition_flyout(const UiContext&) {}

void show_flyout(const UiContext&, bool) {}

void cancel_launch_intro_timers() {}

void dismiss_flyout(const WindowHandle&, std::thread::id, win32_flyout::ScreenPoint) {}

}  // namespace vorn::ui
