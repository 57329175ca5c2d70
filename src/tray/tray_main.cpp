/*
 * Runs the tray start-up and turns its outcome into an exit code. tray_main sets up diagnostics
 * and calls start, which parses the arguments, asks the launch broker who hosts the UI and runs it
 * here if this process was chosen. Errors come back as display text, and tray_main alone logs and
 * shows them.
 */
#include "tray/tray_main.h"

#include <variant>

#include "diagnostics/logger.h"
#include "platform/console.h"
#include "platform/dpi.h"
#include "platform/shell.h"
#include "tray_host/launch_broker.h"
#include "tray_host/run_ui.h"

namespace vorn::tray {
namespace {

std::expected<void, std::string> start(std::span<const std::string> args) {
  // Comes first because Windows expects DPI awareness to be set before a process creates windows.
  if (auto aware = platform::make_process_per_monitor_dpi_aware(); !aware)
    return std::unexpected(aware.error().to_display());
  auto open_at_start = parse_tray_args(args);
  if (!open_at_start) return std::unexpected(std::move(open_at_start.error()));
  auto launch = tray_host::open_ui_through_tray(*open_at_start);
  if (!launch) return std::unexpected(launch.error().to_display());
  auto* host = std::get_if<tray_host::HostHere>(&*launch);
  // No HostHere means the request was handled elsewhere, which counts as success and gives exit
  // code 0.
  if (host == nullptr) return {};
  return tray_host::run_ui(std::move(host->guard), *open_at_start);
}

}  // namespace

std::expected<bool, std::string> parse_tray_args(std::span<const std::string> args) {
  const auto given = args.empty() ? args : args.subspan(1);
  const auto unsupported = [](const std::string& argument) {
    return std::unexpected("unsupported VORN tray argument: " + argument);
  };
  // The count is checked first, so "--bad --open" reports "--open", the second argument, not
  // "--bad".
  if (given.size() > 1) return unsupported(given[1]);
  if (given.empty() || given[0] == "--open") return true;
  if (given[0] == "--background") return false;
  return unsupported(given[0]);
}

void show_startup_error(std::string_view error) {
  platform::show_error_box("VORN", "VORN could not start.\n\n" + std::string(error));
}

int tray_main(std::span<const std::string> args) {
  if (auto initialized = diagnostics::init(); !initialized)
    platform::write_stderr(
        "warning: diagnostics initialization failed: " + initialized.error().to_display() + "\n");
  diagnostics::log_event(diagnostics::Level::Info, "tray", "process-start", std::nullopt,
                         "VORN tray process started");
  auto started = start(args);
  if (started) return 0;
  diagnostics::log_event(diagnostics::Level::Error, "tray", "startup", std::nullopt,
                         started.error());
  show_startup_error(started.error());
  return 1;
}

}  // namespace vorn::tray
