#pragma once

#include <expected>
#include <span>
#include <string>

#include "cli/command_error.h"

namespace vorn::cli {

using CommandResult = std::expected<void, CommandError>;

// The program entry: runs one command and returns the process exit code: 0, 1 for a failed
// command, 2 after printing the usage for arguments that form no command.
int cli_main(std::span<const std::string> args);

// Reads the arguments (the program path first) and runs one command.
CommandResult run_cli(std::span<const std::string> args);

}  // namespace vorn::cli
