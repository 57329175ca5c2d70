/*
 * Runs the tray's user interface on the calling thread, from start to shutdown. run_ui passes its
 * arguments to run_ui_with, which builds the event loop, window, flyout hook, shared state, tray
 * icon and controller, each step using what the earlier ones made. A step that fails returns its
 * message and the loop does not run. Once the loop ends, the hook and tray are released, the
 * groups are saved if it ended well, and the controller is shut down.
 */
#include "tray_host/run_ui.h"

#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "config/config_paths.h"
#include "config/display_overrides.h"
#include "config/profile_operations.h"
#include "config/profile_store.h"
#include "controller/ui_requests.h"
#include "diagnostics/logger.h"
#include "tray_host/launch_broker.h"
#include "tray_host/signals.h"
#include "tray_host/ui_event_loop.h"
#include "ui/event_loop.h"
#include "ui/flyout.h"
#include "ui/group_saving.h"
#include "ui/handlers/window_callbacks.h"
#include "ui/host_window.h"
#include "ui/notification_area.h"
#include "ui/projection/group_drafts.h"
#include "ui/run_ui_host.h"

namespace vorn::ui {
namespace {

// The override file's path, derived once: the displays page saves to it.
struct LoadedOverrides {
  std::filesystem::path path;
  config::LoadedDisplayOverrides loaded;
};

// Either failure here ends the start. A load that succeeds with a notice does not; the notice is
// shown in the window as a warning.
std::expected<LoadedOverrides, std::string> load_display_overrides() {
  auto path = config::data_path(config::kDisplayOverridesFileName);
  if (!path) return std::unexpected(path.error().to_display());
  auto loaded = config::load_display_overrides(*path);
  if (!loaded) return std::unexpected(loaded.error().to_display());
  return LoadedOverrides{std::move(*path), std::move(*loaded)};
}

void log_loop(std::string_view stage, std::string_view message) {
  diagnostics::log_event(diagnostics::Level::Info, "tray", stage, std::nullopt, message);
}

}  // namespace

// Locals are declared in start order, so a failed start releases what it built in reverse and
// the guard, a parameter, goes last, on this thread.
std::expected<void, std::string> run_ui_with(platform::NamedMutexGuard tray_host_guard,
                                             bool open_at_start, RunUiOptions options) {
  const platform::NamedMutexGuard guard = std::move(tray_host_guard);
  // A jthread joins when it is destroyed, so each return below first waits for the probe to
  // finish.
  const std::jthread sampling_probe = HostWindow::start_sampling_probe();

  auto unattended = tray_host::is_unattended_tray_start(open_at_start);
  if (!unattended) return std::unexpected(unattended.error().to_display());

  auto loop = EventLoop::create();
  if (!loop) return std::unexpected(std::move(loop.error()));

  if (auto listening = tray_host::start_shutdown_listener(); !listening)
    return std::unexpected(std::move(listening.error()));

  auto window = HostWindow::create();
  if (!window) return std::unexpected(std::move(window.error()));

  // The hook needs the window's handle, so the window comes first. It is optional so that it can
  // be released by hand before the groups are saved.
  std::optional<win32_flyout::FlyoutHook> hook;
  if (auto installed = install_ui_flyout_hook(window->handle()))
    hook.emplace(std::move(*installed));
  else
    return std::unexpected(installed.error().to_display());

  StartWrites writes;
  UiSharedStart start;
  // A store that cannot be read counts as mapping on login off and the intro not disabled.
  const auto store = read_profile_store();
  const bool map_on_login = store && store->auto_map_on_login;
  // The window shows the setting as stored, while the pending flag below also depends on how the
  // program was started.
  writes.map_on_login = map_on_login;
  // Only an unattended start honours mapping on login.
  start.login_auto_map_pending = *unattended && map_on_login;
  const auto intro_store = read_profile_store();
  start.launch_intro_pending = !intro_store || !intro_store->launch_intro_disabled;

  // An unreadable profile does not stop the start: the window gets the error text, and one default
  // group under the "default" profile with revision 0 takes the profile's place.
  if (auto profile = read_active_profile()) {
    LoadedGroupDrafts loaded = load_group_drafts(*profile);
    start.group_drafts = std::move(loaded.drafts);
    start.active_group = loaded.active_group;
    start.profile_revision = std::move(loaded.profile_revision);
  } else {
    writes.active_profile_error = std::move(profile.error());
    start.group_drafts = {default_group_draft(0)};
    start.profile_revision = {"default", 0};
  }

  auto overrides = load_display_overrides();
  if (!overrides) return std::unexpected(std::move(overrides.error()));
  writes.display_overrides_warning = std::move(overrides->loaded.notice);
  start.display_overrides = std::move(overrides->loaded.overrides);
  window->write_start(writes);

  // start is moved from here, so its fields have to be complete by now.
  UiShared shared = make_ui_shared(std::move(start));
  window->project_groups(shared);
  auto started_tray = start_notification_area(
      UiContext{shared, window->handle(), std::this_thread::get_id(), &(*loop)->timers()});
  // A failure ends the start, but success with an empty handle does not: the interface then runs
  // on, and tray_host keeps the value make_ui_shared gave it.
  if (!started_tray) return std::unexpected(std::move(started_tray.error()));
  std::optional<tray_host::TrayHostHandle> tray = std::move(*started_tray);
  if (tray) shared.tray_host = tray->status();
  // Built after tray_host has been set, because activate_group reaches the tray status through the
  // context's shared state. The context given to the notification area was made before that.
  const UiContext context{shared, window->handle(), std::this_thread::get_id(), &(*loop)->timers()};

  tray_host::ConfigReloadContext reload{[context] { reload_config_on_ui(context); }};
  if (auto listening = tray_host::start_config_reload_listener(std::move(reload)); !listening)
    return std::unexpected(std::move(listening.error()));
  window->reload(context);

  auto controller =
      spawn_controller_thread(std::make_unique<StatusPoster>(context), options.controller);
  if (!controller) return std::unexpected(std::move(controller.error()));
  const ControllerLink handler_link = controller->copy_for_handlers();
  // The callbacks need the controller's link, and they take the path that the overrides were
  // loaded from.
  install_window_callbacks(context, handler_link, overrides->path);

  (void)controller::request_display_refresh(handler_link.sender);

  // The intro plays on this first show unless it was disabled; with the window hidden the flag
  // stays for the first show from the tray.
  if (open_at_start) show_flyout(context, context.shared.launch_intro_pending->exchange(false));

  log_loop("event-loop-start", "UI event loop started");
  // Posted before run, so the task waits in the queue until the loop starts. It captures copies of
  // the observer, the shared state and the handle.
  if (options.on_loop_running)
    tray_host::post_to_ui([observe = options.on_loop_running, shared, handle = window->handle()] {
      observe(shared, handle);
    });
  auto ran = (*loop)->run();

  // Hook and tray are released while the window and context still exist, since the save below uses
  // both.
  hook.reset();
  tray.reset();
  log_loop("event-loop-stop", "UI event loop stopped");
  // The groups are saved only after a loop that ended well.
  if (ran) window->save_groups(context);
  // Reached whether the loop ended well or not; the loop's own result is returned after it.
  controller->shutdown();
  return ran;
}

}  // namespace vorn::ui

namespace vorn::tray_host {

std::expected<void, std::string> run_ui(platform::NamedMutexGuard tray_host_guard,
                                        bool open_at_start) {
  // Empty braces select the default options: the real controller body and no observer.
  return ui::run_ui_with(std::move(tray_host_guard), open_at_start, {});
}

}  // namespace vorn::tray_host
