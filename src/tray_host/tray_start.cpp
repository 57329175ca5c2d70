/*
 * Starts the notification-area host through a TrayShell and takes it down again. start_tray
 * settles the window class and message ids first, then makes the window, icon and menu under a
 * guard that undoes them on an early return, and finally hands them to a heap-allocated TrayHost.
 * The returned handle tears everything down in its destructor. A meter that cannot start is
 * logged, and an icon that cannot be added is retried; neither fails the start.
 */
#include "diagnostics/logger.h"
#include "tray_host/launch_broker.h"
#include "tray_host/tray_icon.h"
#include "tray_host/tray_icon_pixels.h"

namespace vorn::tray_host {
namespace {

// Undoes what a failed start made: the window, and the icon and menu once they exist.
struct StartUndo {
  TrayShell& shell;
  NativeHandle window = 0;
  NativeHandle icon = 0;
  NativeHandle menu = 0;
  // Zero marks a handle that was not made or that the host has taken over, so each one is released
  // only once. The window goes before the icon it may still be showing.
  ~StartUndo() {
    if (menu != 0) shell.destroy_menu(menu);
    if (window != 0) shell.destroy_window(window);
    if (icon != 0) shell.destroy_icon(icon);
  }
};

}  // namespace

std::expected<TrayHostHandle, std::string> start_tray(TrayShell& shell, TrayActionSink sink,
                                                      const MeterStarter& start_meter) {
  if (auto registered = shell.register_host_class(); !registered)
    return std::unexpected(registered.error().to_display());
  // Both message ids are proved available here, before anything needs undoing, so the filter loop
  // below can dereference them directly.
  if (auto created = taskbar_created_message(shell); !created)
    return std::unexpected(created.error().to_display());
  if (auto open = tray_open_message(); !open) return std::unexpected(open.error().to_display());

  StartUndo undo{shell};
  auto window = shell.create_host_window();
  if (!window) return std::unexpected(window.error().to_display());
  undo.window = *window;

  for (const std::uint32_t message :
       {*taskbar_created_message(shell), kTrayIconCallback, *tray_open_message()})
    if (auto allowed = shell.allow_message(*window, message); !allowed)
      return std::unexpected(allowed.error().to_display());

  auto icon = shell.create_icon(tray_icon_pixels());
  if (!icon) return std::unexpected(std::move(icon.error()));
  undo.icon = *icon;
  auto menu = shell.create_menu();
  if (!menu) return std::unexpected(menu.error().to_display());
  undo.menu = *menu;

  auto status = std::make_shared<TrayStatus>();
  status->host_window = *window;
  status->shell = &shell;
  auto link = std::make_shared<MeterLink>();
  link->host_window = *window;
  tray_registry_replace(link);

  if (start_meter) {
    if (auto started = start_meter(link); !started) {
      {
        // The link is already in the registry and was handed to start_meter, so the flag is
        // changed under its mutex.
        const std::lock_guard lock(link->mutex);
        link->stopped = true;
      }
      diagnostics::log_event(diagnostics::Level::Error, "tray", "taskbar-meter-thread-start-failed",
                             std::nullopt, started.error());
    }
  } else {
    // A build without the meter: the link is stopped from the start.
    const std::lock_guard lock(link->mutex);
    link->stopped = true;
  }

  auto host = std::make_unique<TrayHost>(TrayHost{.link = std::move(link),
                                                  .status = std::move(status),
                                                  .action_sink = std::move(sink),
                                                  .window = *window,
                                                  .icon = *icon,
                                                  .menu = *menu});
  // Done only once the host exists, so an exception while building it still releases all three.
  // From here destroy_tray is responsible for them.
  undo.window = undo.icon = undo.menu = 0;
  // The window gets the address of the heap object, which stays the same when the owning pointer
  // moves into the handle.
  shell.set_user_data(host->window, host.get());
  set_tray_host_window(host->window);

  (void)shell.kill_timer(host->window, kTrayTimerId);
  if (!register_tray_icon(*host, shell, 1)) schedule_tray_retry(*host, shell);
  {
    // The meter may have set control_window by now; 0 means there is no window to lay out again.
    const std::lock_guard lock(host->link->mutex);
    if (host->link->control_window != 0)
      (void)shell.post_message(host->link->control_window, kMeterRelayout, 0, 0);
  }
  return TrayHostHandle(std::move(host), shell);
}

void destroy_tray(TrayHost& host, TrayShell& shell) {
  // The order matters: the meter stops first, then status posts are cut off by zeroing host_window
  // under its mutex. The icon is deleted while the window that identifies it exists, and the user
  // data is cleared so that messages sent during destruction find no host.
  stop_meter(*host.link, shell);
  {
    const std::lock_guard lock(host.status->mutex);
    host.status->host_window = 0;
  }
  (void)shell.kill_timer(host.window, kTrayTimerId);
  (void)shell.notify_icon(NotifyCommand::Delete, tray_icon_identity(host.window));
  shell.set_user_data(host.window, nullptr);
  shell.destroy_menu(host.menu);
  shell.destroy_window(host.window);
  shell.destroy_icon(host.icon);
  clear_tray_host_window(host.window);
}

TrayHostHandle::~TrayHostHandle() {
  if (!host_) return;
  destroy_tray(*host_, *shell_);
  stop_meter(*host_->link, *shell_);
}

}  // namespace vorn::tray_host
