/*
 * Runs a mapping session from start to stop for both commands that need one. The session reports
 * through the sink made here, which prints and logs events while run_mapping_session waits for the
 * hold time or for Enter. The form chosen by the caller decides the wording of the lines and which
 * events are shown, and the session id ties the log records together. Errors from starting or
 * stopping pass through one helper that logs and marks them.
 */
#include "cli/mapping_run.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "core/clock.h"
#include "diagnostics/logger.h"
#include "mapping/mapping_session.h"
#include "platform/console.h"
#include "platform/system_error.h"
#include "renderer_host/renderer_messages.h"

namespace vorn::cli {
namespace {

using diagnostics::Level;
using diagnostics::MappingSessionId;

// Each line goes out in one write, so lines of concurrent events never interleave.
void print_notice(EventPrinterForm form, MappingSessionId id,
                  const mapping::MappingEvent::GroupNotice& event) {
  // The `map` form has a single group, so its lines leave out the "group=<id>" prefix that tells
  // the groups of a plan apart.
  const bool map = form == EventPrinterForm::Map;
  const std::string group = "group=" + std::to_string(event.group_id);
  std::visit(
      [&](const auto& notice) {
        using N = std::decay_t<decltype(notice)>;
        // The visitor is compiled for each kind of notice, and the last branch takes whatever is
        // left. A new kind without a `text` member would not compile there; one that has it would
        // be reported as a renderer error.
        if constexpr (std::is_same_v<N, renderer_host::RendererNotice::FrameRate>) {
          const std::string fps = "fps=" + std::to_string(notice.frames_per_second) + "\n";
          platform::write_stdout(map ? fps : group + " " + fps);
        } else if constexpr (std::is_same_v<N, renderer_host::RendererNotice::TopologyLost>) {
          const std::string text = "desktop duplication topology was lost";
          diagnostics::log_event(Level::Warn, "renderer", "topology-lost", id,
                                 map ? text : group + ": " + text);
          platform::write_stderr(map ? std::string("renderer_topology_lost\n")
                                     : group + " renderer_topology_lost\n");
        } else {
          diagnostics::log_event(Level::Error, "renderer", "renderer", id,
                                 map ? notice.text : group + ": " + notice.text);
          platform::write_stderr(map ? "renderer_error=" + notice.text + "\n"
                                     : group + " renderer_error=" + notice.text + "\n");
        }
      },
      event.notice.value);
}

// Ready and progress events matter only to `plan run`; the `map` form drops them without a trace.
// Group notices are handled in both forms.
void print_event(EventPrinterForm form, MappingSessionId id, const mapping::MappingEvent& event) {
  const bool plan = form == EventPrinterForm::PlanRun;
  if (const auto* ready = std::get_if<mapping::MappingEvent::GroupReady>(&event.value)) {
    if (!plan) return;
    const mapping::GroupReadyInfo& info = ready->info;
    platform::write_stdout(
        "group_ready=" + std::to_string(info.group_id) +
        " route=" + (info.mirror_target ? "mirror" : "stream_only") + " device=" + info.device +
        " sunshine=" + info.sunshine_id.value_or("-") + " source=" + info.source + "\n");
  } else if (const auto* progress = std::get_if<mapping::MappingEvent::Progress>(&event.value)) {
    if (plan) diagnostics::log_event(Level::Debug, "mapping", "topology", id, progress->text);
  } else {
    // std::get throws if the event holds something else, so a new kind of event needs its own
    // branch above this one.
    print_notice(form, id, std::get<mapping::MappingEvent::GroupNotice>(event.value));
  }
}

std::unexpected<CommandError> logged(const mapping::MappingError& error, MappingSessionId id) {
  diagnostics::log_event(Level::Error, "mapping", mapping::stage_name(error.stage), id,
                         error.to_display());
  return std::unexpected(CommandError::from(error).mark_logged());
}

}  // namespace

// The form and id are captured by value because the sink is called after this function has
// returned.
mapping::MappingEventSink mapping_event_printer(EventPrinterForm form, MappingSessionId id) {
  return mapping::MappingEventSink(
      [form, id](mapping::MappingEvent event) { print_event(form, id, event); });
}

void hold_for(core::Clock& clock, std::uint64_t ms) {
  // One day in milliseconds, 86,400,000. A hold of 90,000,000 sleeps one full step and then
  // 3,600,000; a hold of 0 does not sleep at all.
  constexpr std::uint64_t kStepMs = 24 * 60 * 60 * 1000;
  while (ms > 0) {
    const std::uint64_t step = std::min(ms, kStepMs);
    clock.sleep_for(std::chrono::milliseconds(step));
    ms -= step;
  }
}

// Tests whether a hold time is present, not its value: a given 0 returns at once and does not fall
// back to waiting for Enter.
CommandResult wait_for_enter(std::optional<std::uint64_t> hold_ms) {
  if (hold_ms) {
    hold_for(core::steady_clock(), *hold_ms);
    return {};
  }
  platform::write_stdout("Press Enter to stop.\n");
  if (auto line = platform::read_stdin_line(); !line)
    return std::unexpected(CommandError::from(line.error()));
  return {};
}

CommandResult run_mapping_session(std::vector<config::MappingGroupRequest> requests,
                                  EventPrinterForm form, MappingSessionId id,
                                  std::optional<std::uint64_t> hold_ms) {
  // The sink is handed over with the start itself, so events raised while the session is starting
  // can already be printed.
  auto session =
      mapping::cli_start_mapping_session(std::move(requests), mapping_event_printer(form, id));
  if (!session) return logged(session.error(), id);
  if (form == EventPrinterForm::Map) {
    // Taking the front relies on a started session having at least one group.
    const std::string& source = session->groups().front().ready.source;
    diagnostics::log_event(Level::Info, "mapping", "running", id, "mapping active on " + source);
    platform::write_stdout("running=" + source + "\n");
  } else {
    const std::string count = std::to_string(session->groups().size());
    diagnostics::log_event(Level::Info, "mapping", "running", id,
                           "mapping active with " + count + " group(s)");
    platform::write_stdout("running_groups=" + count + "\n");
  }
  // Every return below releases the session, which stops it if it still runs.
  if (auto waited = wait_for_enter(hold_ms); !waited) return waited;
  // Stopped explicitly rather than left to the release, so that a failure can be logged and
  // returned. "stopped" is printed only after this has succeeded.
  if (auto stopped = mapping::cli_stop_mapping_session(*session); !stopped) {
    return logged(stopped.error(), id);
  }
  diagnostics::log_event(Level::Info, "mapping", "stop", id, "mapping stopped");
  platform::write_stdout("stopped\n");
  return {};
}

}  // namespace vorn::cli
