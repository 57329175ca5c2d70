/*
 * Shows, places and hides the quick-access window as a flyout, and plays the launch intro through
 * timers. show_flyout places the window, renders it, shows it, places it again and asks for the
 * foreground, then schedules one more placement and the intro's steps. The entry points that touch
 * the window do nothing off the UI thread or once the window is gone. A shared generation counter
 * ties an intro's timers to the show that started them, so a later intro or a cancel makes them
 * idle.
 */
#include <QImage>
#include <QQuickWindow>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "diagnostics/logger.h"
#include "quick_access/quick_access_window.h"
#include "ui/flyout.h"
#include "ui/flyout_window.h"
#include "ui/host_window.h"
#include "win32_flyout/flyout_api.h"

namespace vorn::ui {
namespace {

// Each show that plays the intro takes the next value; an intro's timers act only while it is
// still theirs.
std::atomic<std::uint64_t> intro_generation{0};

// The thread is checked before upgrade(), so the handle is not used off the UI thread. Timer tasks
// look the window up again when they fire, since it may have gone in the meantime.
quick_access::QuickAccessWindow* window_of(const UiContext& context) {
  if (std::this_thread::get_id() != context.ui_thread) return nullptr;
  return context.window.upgrade();
}

void place_flyout(QQuickWindow& window) {
  const auto size = flyout_physical_size(window);
  // Without a size or a target position the window stays where it is.
  if (!size) return;
  if (const auto target = win32_flyout::flyout_target(*size)) move_flyout_window(window, *target);
}

void advance_launch_intro(const UiContext& context, std::uint64_t generation, int step) {
  quick_access::QuickAccessWindow* window = window_of(context);
  if (window != nullptr && intro_generation.load() == generation)
    window->set_launch_intro_step(step);
}

void hide_launch_intro(const UiContext& context, std::uint64_t generation) {
  quick_access::QuickAccessWindow* window = window_of(context);
  if (window != nullptr && intro_generation.load() == generation)
    window->set_launch_intro_visible(false);
}

void log_debug(std::string_view stage, std::string_view message) {
  diagnostics::log_event(diagnostics::Level::Debug, "ui", stage, std::nullopt, message);
}

}  // namespace

// The hide timer goes idle along with the step timers, so this call leaves an overlay that is
// already on as it is.
void cancel_launch_intro_timers() { ++intro_generation; }

void reposition_flyout(const UiContext& context) {
  quick_access::QuickAccessWindow* window = window_of(context);
  if (window == nullptr) return;
  place_flyout(window->window());
  window->window().update();
}

void show_flyout(const UiContext& context, bool play_intro) {
  quick_access::QuickAccessWindow* root = window_of(context);
  if (root == nullptr) return;
  QQuickWindow& window = root->window();
  std::uint64_t generation = 0;
  if (play_intro) {
    // Also retires an intro still playing: if its timers hold 1 and this show takes 2, they
    // compare 1 with 2 and do nothing.
    generation = ++intro_generation;
    root->set_launch_intro_step(0);
    root->set_launch_intro_visible(true);
  }
  refresh_lan_endpoint_text(context.window);
  place_flyout(window);
  // Rendering the contents once before the show keeps the first frame from flashing empty.
  (void)window.grabWindow();
  window.show();
  if (!window.isVisible()) {
    diagnostics::log_event(diagnostics::Level::Warn, "ui", "flyout-show", std::nullopt,
                           "the window could not be shown");
    // An overlay left on would stay frozen at its first step over the page at the next show.
    if (play_intro) root->set_launch_intro_visible(false);
    return;
  }
  // Placed again with the size read afresh, as it may differ now that the window is shown.
  place_flyout(window);
  const tray_host::NativeHandle handle = flyout_native_handle(window);
  // Windows may refuse the foreground; the result is only logged and the flyout stays shown.
  const bool foreground = handle != 0 && win32_flyout::api::set_foreground_window(handle);
  log_debug("flyout-activate",
            std::string("attempt=immediate foreground=") + (foreground ? "true" : "false"));
  window.update();
  schedule_flyout_reposition(context);
  if (!play_intro) return;
  // All timers start now, with delays counted from this moment and not from the step before: step
  // 1 comes at 420 ms, step 2 at 420 + 246 / 2 = 543 ms and step 17 at 420 + 3921 / 2 = 2380 ms,
  // ahead of the hide at 2660 ms.
  for (int step = 1; step <= kLaunchIntroSteps; ++step)
    context.timers->start_single_shot(launch_intro_step_delay(step), [context, generation, step] {
      advance_launch_intro(context, generation, step);
    });
  context.timers->start_single_shot(
      kLaunchIntroHideDelay, [context, generation] { hide_launch_intro(context, generation); });
}

void dismiss_flyout(const WindowHandle& handle, std::thread::id ui_thread,
                    win32_flyout::ScreenPoint point) {
  if (std::this_thread::get_id() != ui_thread) return;
  quick_access::QuickAccessWindow* root = handle.upgrade();
  if (root == nullptr) return;
  QQuickWindow& window = root->window();
  // Visibility is tested first, so a press while the flyout is hidden needs neither the native
  // handle nor a look at the clicked window.
  if (!window.isVisible() ||
      !win32_flyout::classify_clicked_window(flyout_native_handle(window), point))
    return;
  log_debug("flyout-dismiss", "mouse pressed on desktop, taskbar, or fullscreen window");
  window.hide();
}

}  // namespace vorn::ui
