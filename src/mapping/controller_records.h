#pragma once

// The values that pass between the session controller and the threads that talk to it. They sit
// here, below the controller, because the session's workers build and send them; the
// controller links this module, so one definition serves both without a cycle.

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/mapping_plan.h"
#include "core/channel.h"
#include "core/clock.h"
#include "diagnostics/record.h"
#include "display/display.h"
#include "mapping/mapping_error.h"
#include "mapping/mapping_event.h"
#include "mapping/mapping_session.h"

namespace vorn::mapping {

// The cancel flag of one start; once its run is active it marks the run as stopping.
struct StartupCancellation {
  std::atomic<bool> cancelled{false};
};

// The desktop monitor's state word: revision * 2 + capture_allowed. Only the monitor writes it.
using DesktopRevision = std::atomic<std::uint64_t>;

// The desktop state as the controller and the recovery read it.
struct DesktopState {
  bool capture_allowed = true;
  std::uint64_t revision = 0;
  friend bool operator==(const DesktopState&, const DesktopState&) = default;
};

// Bit 0 of the word, and the word shifted right by one. Without a desktop monitor capture is
// always allowed at revision 0.
inline DesktopState read_desktop_state(const DesktopRevision* word) {
  if (word == nullptr) return {};
  const std::uint64_t value = word->load();
  return {(value & 1) != 0, value >> 1};
}

// What the desktop monitor reports; only MonitorFailed is acted on, the rest reach the
// controller through the DesktopRevision word.
enum class DesktopEvent : std::uint8_t {
  Locked = 0,
  Unlocked = 1,
  Suspended = 2,
  Resumed = 3,
  Switched = 4,
  Rechecked = 5,
  MonitorFailed = 6,
};

// "Locked" ... "MonitorFailed": the first word of the monitor's log line.
constexpr std::string_view desktop_event_name(DesktopEvent event) {
  switch (event) {
    case DesktopEvent::Locked: return "Locked";
    case DesktopEvent::Unlocked: return "Unlocked";
    case DesktopEvent::Suspended: return "Suspended";
    case DesktopEvent::Resumed: return "Resumed";
    case DesktopEvent::Switched: return "Switched";
    case DesktopEvent::Rechecked: return "Rechecked";
    case DesktopEvent::MonitorFailed: return "MonitorFailed";
  }
  return "MonitorFailed";
}

// How a streaming-host instance captures its display.
enum class SunshineCapture : std::uint8_t { Auto = 0, Wgc = 1 };

// The management script's text: "auto" or "wgc".
constexpr std::string_view sunshine_capture_text(SunshineCapture capture) {
  return capture == SunshineCapture::Wgc ? "wgc" : "auto";
}

// The outcome of one streaming-host instance start.
struct SunshineReport {
  std::string display_id;
  std::uint64_t request = 0;  // the run generation that asked for the instance
  std::uint32_t group_id = 0;
  std::uint16_t requested_port = 0;
  // The port the script reported, or why the start failed: never both, never neither.
  std::expected<std::uint16_t, std::string> started;
};

// Why a start was asked for. Every kind value from 2 up is an automatic reconnect.
enum class StartKind : std::uint8_t { User = 0, Restart = 1, Reconnect = 2 };

constexpr StartKind start_kind(std::uint8_t kind) {
  return kind >= 2 ? StartKind::Reconnect : static_cast<StartKind>(kind);
}

// What the UI asks of the controller (and the controller of itself, for restarts and
// reconnects).
struct ControllerRequest {
  struct RefreshDisplays {};
  struct Start {
    std::vector<config::MappingGroupRequest> groups;  // in plan order
    std::shared_ptr<StartupCancellation> cancellation;
    std::uint8_t kind = 0;
    std::uint8_t attempt = 0;  // from 1; only an automatic reconnect counts it
  };
  struct Stop {};
  struct Restart {
    std::shared_ptr<StartupCancellation> cancellation;
  };
  struct Shutdown {};

  std::variant<RefreshDisplays, Start, Stop, Restart, Shutdown> value;
};

// One group's capture recovery, kept until the run ends.
struct RecoveryRecord {
  std::uint32_t group_id = 0;
  // The start instants of the counted attempts; those 30 or more whole seconds old are dropped
  // before each new attempt.
  std::vector<core::TimePoint> attempts;
  std::optional<std::string> pause_reason;  // why automatic recovery stopped, for the UI
  std::optional<core::TimePoint> retry_at;  // when the next attempt is due
  bool auto_retry = true;                   // counted automatic attempts are allowed
  bool renderer_live = false;  // the session still holds the group's renderer: due at once
  bool restored = false;       // the last recovery presented a frame again
};

// The run the controller owns.
struct ActiveRun {
  MappingSession session;
  std::optional<MappingError> first_error;
  MappingEventSink event_sink;
  std::map<std::uint32_t, std::uint16_t> sunshine_ports;
  std::shared_ptr<StartupCancellation> cancellation;
  // By group id, so that the lowest group comes first.
  std::map<std::uint32_t, RecoveryRecord> recoveries;
  // The cancel flag of every group's running recovery worker.
  std::map<std::uint32_t, std::shared_ptr<std::atomic<bool>>> in_flight;
  std::uint64_t generation = 0;
  diagnostics::MappingSessionId session_id{};
  bool use_wgc = false;
};

struct RecoveryResult {
  MappingGroupRuntime runtime;
  std::optional<display::DisplayList> observed;  // without virtual rows
  std::optional<MappingError> error;
  bool capture_allowed = false;
  std::uint64_t revision = 0;
  std::uint64_t generation = 0;
  std::uint32_t group_id = 0;
  bool must_return = false;  // holds session resources: goes back into the session regardless
  bool release_only = false;
};

// What the controller thread receives.
struct ControllerMessage {
  struct Request {
    ControllerRequest request;
  };
  struct Mapping {
    MappingEvent event;
    std::uint64_t generation = 0;
  };
  struct Sunshine {
    SunshineReport report;
  };
  struct Desktop {
    DesktopEvent event;
  };
  struct RecoveryReturned {
    RecoveryResult result;
  };
  struct StopFinished {
    std::optional<MappingError> error;
    diagnostics::MappingSessionId session_id{};
  };
  std::variant<Request, Mapping, Sunshine, Desktop, RecoveryReturned, StopFinished> value;
};

using ControllerSender = core::Sender<ControllerMessage>;

struct RecoveryJob {
  ControllerSender controller;
  MappingGroupRuntime runtime;  // taken out of the session; its gate is closed
  core::TimePoint attempt_deadline;
  bool capture_allowed = false;
  std::uint64_t revision = 0;
  MappingEventSink event_sink;
  std::shared_ptr<StartupCancellation> cancellation;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<DesktopRevision> desktop_word;  // absent: no desktop monitor
  std::uint64_t generation = 0;
  std::uint32_t group_id = 0;
  bool release_only = false;
};

}  // namespace vorn::mapping
