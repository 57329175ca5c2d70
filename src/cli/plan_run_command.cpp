/*
 * Reads a plan file and runs its groups as one session, with the output form meant for several
 * groups.
 */
#include "cli/mapping_run.h"
#include "cli/plan_command.h"
#include "diagnostics/logger.h"

namespace vorn::cli {

// The plan is not validated here: the session start does that.
CommandResult run_plan_run(const PlanArguments& arguments) {
  auto plan = read_mapping_plan_file(arguments.plan_file);
  if (!plan) return std::unexpected(plan.error());
  // Made after the read, so an unreadable plan leaves no start record.
  const auto id = diagnostics::MappingSessionId::new_id();
  // The count must be taken before the groups are moved out below.
  diagnostics::log_event(
      diagnostics::Level::Info, "mapping", "start", id,
      "starting mapping plan with " + std::to_string(plan->groups.size()) + " group(s)");
  return run_mapping_session(std::move(plan->groups), EventPrinterForm::PlanRun, id,
                             arguments.hold_ms);
}

}  // namespace vorn::cli
