#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "config/mapping_plan.h"
#include "core/clock.h"
#include "diagnostics/record.h"
#include "mapping/mapping_event.h"

namespace vorn::cli {

// Which command prints a session's events: `map` (one group, short lines) or `plan run`.
enum class EventPrinterForm { Map, PlanRun };

// The event sink of a `map` or `plan run` run: prints and logs every event as it comes, from
// whatever thread the session reports on. Every record carries the run's session id.
mapping::MappingEventSink mapping_event_printer(EventPrinterForm form,
                                                diagnostics::MappingSessionId session_id);

// Sleeps `ms` milliseconds in steps of at most a day, so no duration overflows: a value past
// the clock's range holds until the process is stopped.
void hold_for(core::Clock& clock, std::uint64_t ms);

// With a hold time, sleeps for it; without, prints "Press Enter to stop." and reads one line
// (the end of input counts as Enter).
CommandResult wait_for_enter(std::optional<std::uint64_t> hold_ms);

// Starts the session, prints its running line, waits, stops it and prints "stopped". Start and
// stop failures are logged once here and returned.
CommandResult run_mapping_session(std::vector<config::MappingGroupRequest> requests,
                                  EventPrinterForm form, diagnostics::MappingSessionId session_id,
                                  std::optional<std::uint64_t> hold_ms);

}  // namespace vorn::cli
