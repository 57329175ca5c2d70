#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/named_mutex.h"

namespace vorn::tray_host {

// The named objects through which `vorn` and the UI host of a logon session meet.
inline constexpr std::string_view kTrayMutexName = "Local\\VORNTray-v1";
inline constexpr std::string_view kShutdownEventName = "Local\\VORNShutdown-v1";
inline constexpr std::string_view kConfigReloadEventName = "Local\\VORNConfigReload-v1";

// Made by the UI layer for the reload listener: its reload task, bound to the UI thread's
// identity, a weak handle of the root window and its shared state. Copying only adds
// references; the listener never looks inside.
struct ConfigReloadContext {
  std::function<void()> reload_config_on_ui;
};

// The tray host mutex, created owned by the calling thread; none when it already exists.
std::expected<std::optional<platform::NamedMutexGuard>, std::string> acquire_tray_instance_mutex();

// Sets the event of a running UI host: true when one was signalled, false when none runs.
std::expected<bool, std::string> signal_shutdown();
std::expected<bool, std::string> signal_config_reload();

// Create their event and start the detached listener thread that serves it.
std::expected<void, std::string> start_shutdown_listener();
std::expected<void, std::string> start_config_reload_listener(ConfigReloadContext context);

}  // namespace vorn::tray_host
