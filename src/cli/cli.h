#pragma once

#include <expected>
#include <span>
#include <string>

#include "cli/command_error.h"

namespace vorn::cli {

using CommandResult = std::expected<void, CommandError>;

// The program entry: runs one command and returns the process exit code (0, 1; the usage path
// ends the process with 2 from wherever it is found).
int cli_main(std::span<const std::string> args);

// Reads the arguments (the program path first) and runs one command.
CommandResult run_cli(std::span<const std::string> args);

// Writes the usage text to standard error and ends the process with exit code 2.
[[noreturn]] void print_usage();

}  // namespace vorn::cli
