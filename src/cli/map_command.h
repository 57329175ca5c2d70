#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli.h"

namespace vorn::cli {

// The error of `vorn map` before a session starts.
struct MapPreflightError {
  std::string_view stage;  // "config", "target", "geometry", "mode" or a validation stage
  std::string message;

  std::string to_display() const;  // "<stage>: <message>"
  std::string to_debug() const;    // MapPreflightError { stage: "...", message: "..." }
};

// The arguments of `vorn map`, each option at most once.
struct MapArguments {
  std::optional<std::string> target;
  std::optional<std::uint64_t> hold_ms;
};

// Checks the arguments after "map": an unknown or repeated option is the usage error; an option
// without its value is a plain-message error.
std::expected<MapArguments, CommandError> parse_map_arguments(std::span<const std::string> rest);

// `vorn map [--target <monitor-device-path>] [--hold-ms <milliseconds>]`: maps the active
// profile's first mirror group (or the given target) inside this process.
CommandResult run_map_command(std::span<const std::string> rest);

}  // namespace vorn::cli
