#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/mapping_plan.h"
#include "diagnostics/record.h"
#include "display/display.h"
#include "mapping/controller_records.h"
#include "mapping/mapping_error.h"
#include "mapping/mapping_event.h"

namespace vorn::controller {

// Automatic reconnects of a failed start before the controller gives up.
inline constexpr std::uint8_t kReconnectAttempts = 2;

// The state label of a summary.
enum class RunState { Starting, Running, Degraded, Reconnecting, Stopping, Stopped };

// "Starting", "Running", "Degraded", "Reconnecting", "Stopping", "Stopped".
std::string_view run_state_label(RunState state);

// What the controller tells the UI; the UI applies each status in posting order and the
// controller reads nothing back.
struct ControllerStatus {
  struct Displays {
    display::DisplayList displays;
  };
  struct GroupReady {
    mapping::GroupReadyInfo info;
  };
  // An absent rate clears the rate shown for the group.
  struct FrameRate {
    std::optional<std::uint32_t> fps;
    std::uint32_t group_id = 0;
  };
  // A current-generation streaming-host report without its request.
  struct Sunshine {
    std::string display_id;
    std::uint32_t group_id = 0;
    std::uint16_t requested_port = 0;
    std::expected<std::uint16_t, std::string> started;
  };
  // The headline of the controller state; each one replaces the one before.
  struct Summary {
    std::string title;
    std::string detail;  // empty when there is none
    RunState state = RunState::Stopped;
    bool running = false;
    bool busy = false;
    bool restart_available = false;  // a Restart retries the groups the controller kept

    friend bool operator==(const Summary&, const Summary&) = default;
  };

  std::variant<Displays, GroupReady, FrameRate, Sunshine, Summary> value;
};

// Every summary the controller posts. `position` counts the session's groups from 1 in plan
// order.
namespace summaries {
ControllerStatus::Summary desktop_monitor_unavailable(std::string monitor_error);
ControllerStatus::Summary start_refused_without_desktop_monitor(std::string monitor_failure);
ControllerStatus::Summary port_reservation_failed(std::string error);
ControllerStatus::Summary restart_failed(std::string error);
ControllerStatus::Summary start_begins();
ControllerStatus::Summary restart_begins();
ControllerStatus::Summary reconnect_begins(std::uint8_t attempt);
ControllerStatus::Summary mapping_active();
// A clean cancelled start, a cleanly stopped cancelled session, a stop without error.
ControllerStatus::Summary choose_a_display();
ControllerStatus::Summary cleanup_completed_with_errors(std::string error);
ControllerStatus::Summary start_failed(std::string error);
ControllerStatus::Summary output_stopped(std::size_t position, std::string renderer_error);
ControllerStatus::Summary stopping();
ControllerStatus::Summary stopped_with_errors(std::string error_line);
ControllerStatus::Summary display_discovery_failed(std::string error);
ControllerStatus::Summary output_needs_attention(std::size_t position, std::string pause_reason);
ControllerStatus::Summary restoring_capture();
ControllerStatus::Summary waiting_for_desktop();
ControllerStatus::Summary reconnect_timed_out(std::string_view error);
}  // namespace summaries

// The UI handles the controller posts through. The UI host hands each status to its event loop,
// which applies it on the UI thread; while no loop is available the status is dropped.
class ControllerUi {
 public:
  virtual ~ControllerUi() = default;
  // Never blocks and reports nothing.
  virtual void post(ControllerStatus status) = 0;
};

void post_controller_status(ControllerUi& ui, ControllerStatus status);

// Marks the run as stopping (its cancellation and every in-flight recovery's cancel flag) and
// posts the stopping summary. Without a run it does nothing.
void begin_stop(mapping::ActiveRun* run, ControllerUi& ui);

// Logs the stop's end and posts its summary; an error is shown as its display text.
void finish_stop(diagnostics::MappingSessionId session_id,
                 const std::optional<mapping::MappingError>& error, ControllerUi& ui);

using DisplayReader =
    std::function<std::expected<display::DisplayList, display::DisplayReadError>()>;

// The system's displays with their streaming-host ids.
DisplayReader system_display_reader();

// Posts the displays just read. A failed read is logged, and shown only when `busy` is clear so
// that it does not cover a run's summary.
void refresh_display_discovery(ControllerUi& ui, bool busy,
                               const DisplayReader& read = system_display_reader());

// Posts the one summary the run's recoveries call for.
void publish_mapping_status(const mapping::ActiveRun& run, bool capture_allowed, ControllerUi& ui);

// The plan log line of a group: "group <id> route=<route> native=<w>x<h>@<num>/<den>
// orientation=<rotation> topology_rotation=Deg0".
std::string describe_mirror_target(const config::MappingGroupRequest& group);

}  // namespace vorn::controller
