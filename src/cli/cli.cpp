#include "cli/cli.h"

#include <exception>
#include <new>
#include <string_view>

#include "cli/config_command.h"
#include "cli/list_command.h"
#include "cli/map_command.h"
#include "cli/plan_command.h"
#include "cli/tray_commands.h"
#include "core/version.h"
#include "diagnostics/logger.h"
#include "platform/console.h"
#include "platform/dpi.h"

namespace vorn::cli {
namespace {

constexpr std::string_view kUsage =
    "usage:\n"
    "  vorn --version\n"
    "  vorn list\n"
    "  vorn map [--target <monitor-device-path>] [--hold-ms <milliseconds>]\n"
    "  vorn plan validate <plan.json>\n"
    "  vorn plan run <plan.json> [--hold-ms <milliseconds>]\n"
    "  vorn config path|list|show [<profile>]\n"
    "  vorn config save <profile>\n"
    "  vorn config import <profile> <file.json> [--replace] [--activate]\n"
    "  vorn config export <profile> <file.json> [--force]\n"
    "  vorn config activate|delete <profile>\n"
    "  vorn config reload\n"
    "  vorn config set-target <monitor-device-path>|clear-target|reset\n"
    "  vorn shutdown\n"
    "  vorn ui\n";

using Args = std::span<const std::string>;

CommandResult run_version() {
  platform::write_stdout("vorn " + std::string(core::kVersion) + "\n");
  return {};
}

struct Command {
  std::string_view word;
  bool takes_arguments;
  CommandResult (*run)(Args rest);
};

// The command words, matched exactly. Commands that take no arguments see an empty `rest`.
constexpr Command kCommands[] = {
    {"ui", false, [](Args) { return run_ui_command(); }},
    {"map", true, [](Args rest) { return run_map_command(rest); }},
    {"list", false, [](Args) { return run_list(); }},
    {"plan", true, [](Args rest) { return run_plan_command(rest); }},
    {"config", true, [](Args rest) { return run_config_command(rest); }},
    {"shutdown", false, [](Args) { return run_shutdown(); }},
    {"--version", false, [](Args) { return run_version(); }},
};

// Nothing throws across the entry: an exception ends the command as an ordinary failure.
CommandResult run_cli_catching(Args args) {
  try {
    return run_cli(args);
  } catch (const std::bad_alloc&) {
    return std::unexpected(CommandError::plain("out of memory"));
  } catch (const std::exception& error) {
    return std::unexpected(CommandError::plain(error.what()));
  }
}

}  // namespace

CommandResult run_cli(Args args) {
  if (auto dpi = platform::make_process_per_monitor_dpi_aware(); !dpi)
    return std::unexpected(CommandError::from(dpi.error()));
  if (args.size() < 2) return usage_error();
  const std::string& word = args[1];
  const Args rest = args.subspan(2);
  for (const Command& command : kCommands) {
    if (command.word != word) continue;
    if (!command.takes_arguments && !rest.empty()) return usage_error();
    return command.run(rest);
  }
  return usage_error();
}

int cli_main(Args args) {
  if (auto log = diagnostics::init(); !log)
    platform::write_stderr("warning: diagnostics initialization failed: " + log.error().text +
                           "\n");
  diagnostics::log_event(diagnostics::Level::Info, "cli", "startup", std::nullopt,
                         "VORN CLI started");
  CommandResult result = run_cli_catching(args);
  if (result) return 0;
  if (result.error().is_usage()) {
    platform::write_stderr(kUsage);
    return 2;
  }
  if (!result.error().logged())
    diagnostics::log_event(diagnostics::Level::Error, "cli", "command", std::nullopt,
                           result.error().display());
  platform::write_stderr("Error: " + result.error().debug() + "\n");
  return 1;
}

}  // namespace vorn::cli
