/*
 * Parses the plan commands, reads plan files and carries out the validation command. Arguments are
 * checked in full first, then control passes to validation here or to run_plan_run, and both read
 * their file through read_mapping_plan_file. That function goes from bytes to text to a parsed
 * plan, and each step has its own error. Parsing does not include the mapping checks, which
 * validation adds.
 */
#include "cli/plan_command.h"

#include <string_view>

#include "cli/hold_option.h"
#include "config/mapping_plan_json.h"
#include "core/utf.h"
#include "mapping/plan_validation.h"
#include "platform/console.h"
#include "platform/path_text.h"
#include "platform/read_file.h"

namespace vorn::cli {
namespace {

using Args = std::span<const std::string>;

std::unexpected<CommandError> plain_error(std::string message) {
  return std::unexpected(CommandError::plain(std::move(message)));
}

// The optional also records whether the option was seen, so a second "--hold-ms" is refused even
// when the first value was 0.
std::expected<std::optional<std::uint64_t>, CommandError> parse_run_options(Args options) {
  std::optional<std::uint64_t> hold_ms;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i] != "--hold-ms" || hold_ms) return usage_error();
    auto value = read_hold_ms(options, i);
    if (!value) return std::unexpected(value.error());
    hold_ms = *value;
  }
  return hold_ms;
}

// Starts no session: success means only that the groups passed the checks, and the count printed
// is that of the plan as read.
CommandResult run_plan_validate(const PlanArguments& arguments) {
  auto plan = read_mapping_plan_file(arguments.plan_file);
  if (!plan) return std::unexpected(plan.error());
  if (auto valid = mapping::validate_mapping_plan(plan->groups); !valid)
    return std::unexpected(CommandError::from(valid.error()));
  platform::write_stdout("valid_groups=" + std::to_string(plan->groups.size()) + "\n");
  return {};
}

}  // namespace

std::expected<config::MappingPlan, CommandError> read_mapping_plan_file(std::string_view path) {
  auto text = platform::read_file_text(platform::path_from_utf8(path));
  if (!text) return std::unexpected(CommandError::from(text.error()));
  // The plan is read as text: a byte that is not UTF-8 fails the read, wherever it stands.
  if (!core::is_valid_utf8(*text))
    return std::unexpected(CommandError::from(
        platform::SystemError::refusal("InvalidData", "stream did not contain valid UTF-8")));
  auto plan = config::parse_mapping_plan(*text);
  if (!plan) return std::unexpected(CommandError::from(plan.error()));
  // The move is needed to avoid a copy, since *plan is not itself a local variable.
  return std::move(*plan);
}

std::expected<PlanArguments, CommandError> parse_plan_arguments(Args rest) {
  if (rest.empty()) return usage_error();
  const std::string_view word = rest[0];
  PlanArguments arguments;
  if (word == "validate")
    arguments.action = PlanArguments::Action::Validate;
  else if (word == "run")
    arguments.action = PlanArguments::Action::Run;
  else
    return usage_error();
  // The action word is checked before the file, so "plan foo" is a usage error while "plan run"
  // alone names the missing file.
  if (rest.size() < 2) return plain_error("plan " + std::string(word) + " requires a JSON file");
  arguments.plan_file = rest[1];
  const Args options = rest.subspan(2);
  if (arguments.action == PlanArguments::Action::Validate) {
    // Validation takes no options, so even a well-formed "--hold-ms 5" is refused here.
    if (!options.empty()) return usage_error();
    return arguments;
  }
  auto hold_ms = parse_run_options(options);
  if (!hold_ms) return std::unexpected(hold_ms.error());
  // Unwraps only the expected; the optional inside stays empty when no hold time was given.
  arguments.hold_ms = *hold_ms;
  return arguments;
}

CommandResult run_plan_command(Args rest) {
  auto arguments = parse_plan_arguments(rest);
  if (!arguments) return std::unexpected(arguments.error());
  if (arguments->action == PlanArguments::Action::Run) return run_plan_run(*arguments);
  return run_plan_validate(*arguments);
}

}  // namespace vorn::cli
