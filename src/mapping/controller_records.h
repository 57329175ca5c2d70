#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "core/channel.h"
#include "core/clock.h"
#include "diagnostics/record.h"
#include "display/display.h"
#include "mapping/mapping_error.h"
#include "mapping/mapping_event.h"
#include "mapping/mapping_session.h"

namespace vorn::mapping {

// The records that pass between the session controller and the session's worker threads. The
// controller's own requests and its desktop and streaming-host messages join ControllerMessage
// with the controller itself.

// The cancel flag of one start; once its run is active it marks the run as stopping.
struct StartupCancellation {
  std::atomic<bool> cancelled{false};
};

// The desktop monitor's state word: revision * 2 + capture_allowed.
using DesktopRevision = std::atomic<std::uint64_t>;

// The run the controller owns.
struct ActiveRun {
  MappingSession session;
  std::optional<MappingError> first_error;
  MappingEventSink event_sink;
  std::map<std::uint32_t, std::uint16_t> sunshine_ports;
  std::shared_ptr<StartupCancellation> cancellation;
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
  bool must_return = false;
  bool release_only = false;
};

struct ControllerMessage {
  struct Mapping {
    MappingEvent event;
    std::uint64_t generation = 0;
  };
  struct RecoveryReturned {
    RecoveryResult result;
  };
  struct StopFinished {
    std::optional<MappingError> error;
    diagnostics::MappingSessionId session_id{};
  };
  std::variant<Mapping, RecoveryReturned, StopFinished> value;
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
