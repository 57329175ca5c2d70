#pragma once

// The plan commands: plan_command.cpp checks and shows plans, plan_run_command.cpp runs one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "config/mapping_plan.h"

namespace vorn::cli {

// The arguments of `vorn plan validate <plan.json>` and
// `vorn plan run <plan.json> [--hold-ms <milliseconds>]`.
struct PlanArguments {
  enum class Action { Validate, Run };
  Action action = Action::Validate;
  std::string plan_file;
  std::optional<std::uint64_t> hold_ms;  // run only
};

// Checks every argument after "plan" before anything is read. A misplaced or repeated argument
// is the usage error; a missing file or hold value is a plain-message error.
std::expected<PlanArguments, CommandError> parse_plan_arguments(std::span<const std::string> rest);

// The plan in the file at `path`: an I/O failure as the system's error, a refused document as
// the reader's error.
std::expected<config::MappingPlan, CommandError> read_mapping_plan_file(std::string_view path);

// `vorn plan run`: runs the plan's groups as a session in this process.
CommandResult run_plan_run(const PlanArguments& arguments);

// `vorn plan ...`, given the arguments after "plan".
CommandResult run_plan_command(std::span<const std::string> rest);

}  // namespace vorn::cli
