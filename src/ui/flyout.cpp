#include "ui/flyout.h"

#include <thread>

#include "tray_host/ui_event_loop.h"

namespace vorn::ui {

core::Duration launch_intro_step_delay(int step) {
  // 420 + (step - 1) * 122.5 ms, halves rounded up.
  return std::chrono::milliseconds(420 + ((step - 1) * 245 + 1) / 2);
}

void schedule_flyout_reposition(const UiContext& context) {
  context.timers->start_single_shot(core::Duration::zero(),
                                    [context] { reposition_flyout(context); });
}

std::expected<win32_flyout::FlyoutHook, platform::SystemError> install_ui_flyout_hook(
    WindowHandle window) {
  return win32_flyout::install_flyout_hook([window = std::move(window),
                                            ui_thread = std::this_thread::get_id()](
                                               win32_flyout::ScreenPoint point) {
    // Once the loop has ended there is nothing to hide: a refused post is dropped.
    tray_host::post_to_ui([window, ui_thread, point] { dismiss_flyout(window, ui_thread, point); });
  });
}

}  // namespace vorn::ui
