#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "topology/topology_error.h"

namespace vorn::platform {
class SystemError;
}

namespace vorn::mapping {

// The step a mapping error comes from (the step, not the cause).
enum class MappingStage {
  Plan,
  Mode,
  Cancelled,
  Target,
  SessionGate,
  Windows,
  Device,
  Topology,
  FirstFrame,
  Renderer,  // a running renderer failed
  RendererStop,
  Recovery,
  WindowScanner,
  Stop,
  Remove,
  TopologyRestore,
};

// The stage's printed name: "plan", "session-gate", "first-frame", ...
std::string_view stage_name(MappingStage stage);

// The one error of session start, stop, topology apply, renderer start and recovery. `stage`
// names the step that failed; the flags tell the controller whether resources may have been
// left behind and whether trying again may help.
struct MappingError {
  MappingStage stage;
  std::optional<std::uint32_t> group_id;
  std::string message;
  bool cleanup_incomplete = false;
  bool retryable = false;

  MappingError(MappingStage step, std::string text) : stage(step), message(std::move(text)) {}
  MappingError(MappingStage step, std::uint32_t group, std::string text)
      : stage(step), group_id(group), message(std::move(text)) {}

  // Stage "device": creating the virtual display device failed.
  static MappingError from_device_error(const platform::SystemError& error);
  static MappingError cancelled();
  // cancelled() when the flag is set, else nothing.
  static std::optional<MappingError> cancelled_if(const std::atomic<bool>& cancel);
  static MappingError topology(std::string text);
  // A topology step's failure under the session's stage names.
  static MappingError from_topology(const topology::TopologyError& error);

  // An undo of the failed step failed as well: resources may be left behind. The primary
  // error keeps its stage, group and retryable flag; the other text is appended.
  void note_rollback_failure(const MappingError& rollback);
  void note_rollback_text(std::string_view rollback);

  // "group <id> <stage>: <message>", or "<stage>: <message>" without a group.
  std::string to_display() const;
  std::string to_debug() const;

  friend bool operator==(const MappingError&, const MappingError&) = default;
};

}  // namespace vorn::mapping
