/*
 * Lets one process ask a running UI host to quit or reload through named events, and keeps a
 * second host from starting through a named mutex. The sending side opens an event and sets it.
 * The host side creates the event and leaves a detached thread waiting on it, which passes the
 * request on to the UI thread and touches no UI state itself.
 */
#include "tray_host/signals.h"

#include <system_error>
#include <thread>

#include "diagnostics/logger.h"
#include "platform/named_event.h"
#include "platform/thread_name.h"
#include "tray_host/ui_event_loop.h"

namespace vorn::tray_host {
namespace {

using platform::NamedEvent;
using platform::SystemError;

std::string failed(std::string_view call, std::string_view object, const SystemError& error) {
  return std::string(call) + "(" + std::string(object) + ") failed: " + error.to_display();
}

// A missing event is an answer, not an error: with no host running the result is false, while a
// refused open gives a text such as "OpenEventW(config reload) failed: ...".
std::expected<bool, std::string> signal_event(std::string_view name, std::string_view object) {
  auto event = NamedEvent::open_for_signal(name);
  if (!event) return std::unexpected(failed("OpenEventW", object, event.error()));
  if (!*event) return false;
  if (auto set = (*event)->signal(); !set)
    return std::unexpected(failed("SetEvent", object, set.error()));
  return true;
}

// Starts a detached, named thread; the message names what failed to start.
std::expected<void, std::string> start_detached(std::string_view thread_name, std::string_view what,
                                                std::function<void()> body) {
  try {
    // The name is copied because the detached thread may run after the caller's text is gone.
    std::thread([name = std::string(thread_name), body = std::move(body)] {
      platform::set_current_thread_name(name);
      body();
    }).detach();
    return {};
  } catch (const std::system_error& error) {
    const auto code = static_cast<std::uint32_t>(error.code().value());
    return std::unexpected("failed to start " + std::string(what) + ": " +
                           SystemError::os(code).to_display());
  }
}

void shutdown_listener_thread(NamedEvent event) {
  // A failed wait counts as a signal too: the UI host is asked to quit either way.
  (void)event.wait();
  { NamedEvent closed = std::move(event); }
  // The event is already closed here, so once no other handle is open, a later signal_shutdown
  // reports false instead of signalling a host that is quitting.
  diagnostics::log_event(diagnostics::Level::Info, "tray", "external-shutdown", std::nullopt,
                         "shutdown signal received");
  post_quit_to_ui();
}

void config_reload_listener_thread(NamedEvent event, ConfigReloadContext context) {
  while (event.wait()) post_to_ui(context.reload_config_on_ui);
}

}  // namespace

std::expected<std::optional<platform::NamedMutexGuard>, std::string> acquire_tray_instance_mutex() {
  auto guard = platform::NamedMutex::create_owned(kTrayMutexName);
  if (!guard) return std::unexpected(failed("CreateMutexW", "tray", guard.error()));
  // An empty optional is still a success, so callers check two layers: the outer one for a failed
  // call, the inner one for a mutex that already existed.
  return std::move(*guard);
}

std::expected<bool, std::string> signal_shutdown() {
  return signal_event(kShutdownEventName, "shutdown");
}

std::expected<bool, std::string> signal_config_reload() {
  return signal_event(kConfigReloadEventName, "config reload");
}

std::expected<void, std::string> start_shutdown_listener() {
  // Created before the thread starts, so a failure reaches the caller and a signal sent right
  // after the return finds the event.
  auto event = NamedEvent::create(kShutdownEventName);
  if (!event) return std::unexpected(failed("CreateEventW", "shutdown", event.error()));
  // The event moves into the thread; if the thread cannot start, the lambda and with it the
  // event are destroyed, closing the handle.
  auto shared = std::make_shared<NamedEvent>(std::move(*event));
  // std::function accepts only copyable callables; holding the event through a shared_ptr keeps
  // the lambda copyable.
  return start_detached("vorn-shutdown-listener", "shutdown listener",
                        [shared] { shutdown_listener_thread(std::move(*shared)); });
}

std::expected<void, std::string> start_config_reload_listener(ConfigReloadContext context) {
  auto event = NamedEvent::create(kConfigReloadEventName);
  if (!event) return std::unexpected(failed("CreateEventW", "config reload", event.error()));
  auto shared = std::make_shared<NamedEvent>(std::move(*event));
  return start_detached("vorn-config-reload-listener", "config reload listener",
                        [shared, context = std::move(context)]() mutable {
                          // The lambda is mutable so that the captured context can be moved out;
                          // the body runs once.
                          config_reload_listener_thread(std::move(*shared), std::move(context));
                        });
}

}  // namespace vorn::tray_host
