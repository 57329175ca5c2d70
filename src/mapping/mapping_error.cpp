/*
 * Builds the session's errors and turns them into text. The factories choose a stage and a
 * message, and from_topology translates a topology step's error into the same type, so callers
 * handle one kind of error. When an undo fails too, the rollback notes add its text to the primary
 * error. The display and debug texts both take their stage name from stage_name.
 */
#include "mapping/mapping_error.h"

#include <cstdlib>

#include "core/debug_text.h"
#include "platform/system_error.h"

namespace vorn::mapping {

// Has no default case: a value outside the enumerators falls out of the switch and ends in the
// abort.
std::string_view stage_name(MappingStage stage) {
  switch (stage) {
    case MappingStage::Plan: return "plan";
    case MappingStage::Mode: return "mode";
    case MappingStage::Cancelled: return "cancelled";
    case MappingStage::Target: return "target";
    case MappingStage::SessionGate: return "session-gate";
    case MappingStage::Windows: return "windows";
    case MappingStage::Device: return "device";
    case MappingStage::Topology: return "topology";
    case MappingStage::FirstFrame: return "first-frame";
    case MappingStage::Renderer: return "renderer";
    case MappingStage::RendererStop: return "renderer-stop";
    case MappingStage::Recovery: return "recovery";
    case MappingStage::WindowScanner: return "window-scanner";
    case MappingStage::Stop: return "stop";
    case MappingStage::Remove: return "remove";
    case MappingStage::TopologyRestore: return "topology-restore";
  }
  std::abort();  // every stage is listed above
}

MappingError MappingError::from_device_error(const platform::SystemError& error) {
  return MappingError(MappingStage::Device, error.to_display());
}

MappingError MappingError::cancelled() {
  return MappingError(MappingStage::Cancelled, "mapping startup was cancelled");
}

// Reads the flag once per call, so a caller has to ask again after each step that may take time.
std::optional<MappingError> MappingError::cancelled_if(const std::atomic<bool>& cancel) {
  if (!cancel.load()) return std::nullopt;
  return cancelled();
}

MappingError MappingError::topology(std::string text) {
  return MappingError(MappingStage::Topology, std::move(text));
}

// Cancelled returns early and drops the group and the retryable flag. Topology and Mode keep their
// stage names, and any other kind becomes Recovery. A Mode error for group 3 marked retryable
// comes out as stage "mode", group 3, retryable.
MappingError MappingError::from_topology(const topology::TopologyError& error) {
  using Kind = topology::TopologyError::Kind;
  if (error.kind == Kind::Cancelled) return cancelled();
  MappingError converted =
      error.kind == Kind::Topology
          ? topology(error.message)
          : MappingError(error.kind == Kind::Mode ? MappingStage::Mode : MappingStage::Recovery,
                         error.message);
  // Neither constructor used above sets these two, so they are copied over by hand.
  converted.group_id = error.group_id;
  converted.retryable = error.retryable;
  return converted;
}

// Only the rollback's display text survives, with its stage and group in it; its own flags are not
// taken over.
void MappingError::note_rollback_failure(const MappingError& rollback) {
  note_rollback_text(rollback.to_display());
}

// Appends, so a second call adds another "; rollback was incomplete: " part behind the first.
void MappingError::note_rollback_text(std::string_view rollback) {
  cleanup_incomplete = true;
  message += "; rollback was incomplete: ";
  message += rollback;
}

// The test is for presence, not for zero: group 0 prints as "group 0 target: ...".
std::string MappingError::to_display() const {
  std::string text;
  if (group_id) text = "group " + std::to_string(*group_id) + " ";
  text += stage_name(stage);
  text += ": ";
  text += message;
  return text;
}

std::string MappingError::to_debug() const {
  return core::DebugRecord("MappingError")
      .field("stage", core::debug_quote(stage_name(stage)))
      .field("group_id", core::debug_optional(group_id))
      .field("message", core::debug_quote(message))
      .field("cleanup_incomplete", core::debug_bool(cleanup_incomplete))
      .field("retryable", core::debug_bool(retryable))
      .finish();
}

}  // namespace vorn::mapping
