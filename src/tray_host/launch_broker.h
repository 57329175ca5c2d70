#pragma once

#include <expected>
#include <string>
#include <variant>

#include "core/clock.h"
#include "platform/named_mutex.h"
#include "tray_host/shell_api.h"

namespace vorn::tray_host {

// The broker's error: one message text, complete in itself.
struct LaunchError {
  std::string message;
  std::string to_display() const { return message; }
  std::string to_debug() const;
};

// Another process took the request, or there was nothing to open.
struct HandledElsewhere {};
// This process must host the UI, holding the tray host mutex for as long as it does.
struct HostHere {
  platform::NamedMutexGuard guard;
};
using UiLaunch = std::variant<HandledElsewhere, HostHere>;

inline constexpr std::string_view kTrayHostWindowClass = "VornTrayHostWindow";
inline constexpr std::string_view kLaunchBrokerMarkerName =
    "Local\\VORN-Manual-Launch-Broker-7EB4D7A8";
inline constexpr std::string_view kTrayOpenMessageName = "VORN.Tray.Open.v1";
inline constexpr std::string_view kTrayTaskName =
    "\\VORN\\Tray-7EB4D7A8-16A9-4B6F-82E3-31A77BC81B6A";

// Hands a request to open the UI to a running host, to the elevated tray that the scheduled
// task starts, or to this process (elevated, no host running). Waits on `clock`.
std::expected<UiLaunch, LaunchError> open_ui_through_tray(
    bool open_requested, core::Clock& clock = core::steady_clock());
// Forwards the request to the host window of class "VornTrayHostWindow".
std::expected<UiLaunch, LaunchError> request_tray_open(shell::Window window, bool open_requested);
std::expected<bool, LaunchError> process_is_elevated(shell::Process& process);
// True only when no open was requested and no broker is handing a request over now.
std::expected<bool, LaunchError> is_unattended_tray_start(bool open_requested);
// The id of "VORN.Tray.Open.v1", registered on first use and kept for the process's life; the
// tray host window takes it from here too.
std::expected<std::uint32_t, platform::SystemError> tray_open_message();

}  // namespace vorn::tray_host
