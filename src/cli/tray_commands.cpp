/*
 * Carries out the two commands that deal with the UI host, turning the tray host's results into
 * command results.
 */
#include "cli/tray_commands.h"

#include <variant>

#include "cli/ui_host.h"
#include "platform/console.h"
#include "tray_host/launch_broker.h"
#include "tray_host/signals.h"

namespace vorn::cli {

CommandResult run_shutdown() {
  auto signaled = tray_host::signal_shutdown();
  if (!signaled) return std::unexpected(CommandError::plain(std::move(signaled.error())));
  // Finding no host to signal still counts as success; only the printed line differs.
  platform::write_stdout(*signaled ? "shutdown=signaled\n" : "shutdown=not-running\n");
  return {};
}

CommandResult run_ui_command() {
  auto launch = tray_host::open_ui_through_tray(true);
  if (!launch) return std::unexpected(CommandError::from(launch.error()));
  auto* host = std::get_if<tray_host::HostHere>(&*launch);
  // Null means the broker's answer leaves nothing to host here, so the command is done.
  if (host == nullptr) return {};
  // The guard moves into the host, which holds it from then on.
  auto ran = host_ui(std::move(host->guard), true);
  if (!ran) return std::unexpected(CommandError::plain(std::move(ran.error())));
  return {};
}

}  // namespace vorn::cli
