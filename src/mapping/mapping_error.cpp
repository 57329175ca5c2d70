#include "mapping/mapping_error.h"

#include "core/debug_text.h"
#include "platform/system_error.h"

namespace vorn::mapping {

MappingError MappingError::for_group(std::uint32_t group, std::string_view stage_name,
                                     std::string text) {
  return MappingError(stage_name, group, std::move(text));
}

MappingError MappingError::from_device_error(const platform::SystemError& error) {
  return MappingError("device", error.to_display());
}

MappingError MappingError::cancelled() {
  return MappingError("cancelled", "mapping startup was cancelled");
}

std::optional<MappingError> MappingError::cancelled_if(const std::atomic<bool>& cancel) {
  if (!cancel.load()) return std::nullopt;
  return cancelled();
}

MappingError MappingError::topology(std::string text) {
  return MappingError("topology", std::move(text));
}

void MappingError::note_rollback_failure(const MappingError& rollback) {
  note_rollback_text(rollback.to_display());
}

void MappingError::note_rollback_text(std::string_view rollback) {
  cleanup_incomplete = true;
  message += "; rollback was incomplete: ";
  message += rollback;
}

std::string MappingError::to_display() const {
  std::string text;
  if (group_id) text = "group " + std::to_string(*group_id) + " ";
  text += stage;
  text += ": ";
  text += message;
  return text;
}

std::string MappingError::to_debug() const {
  return core::DebugRecord("MappingError")
      .field("stage", core::debug_quote(stage))
      .field("group_id", core::debug_optional(group_id))
      .field("message", core::debug_quote(message))
      .field("cleanup_incomplete", core::debug_bool(cleanup_incomplete))
      .field("retryable", core::debug_bool(retryable))
      .finish();
}

std::string cleanup_incomplete_suffix(std::string_view text) {
  return "; cleanup was incomplete: " + std::string(text);
}

}  // namespace vorn::mapping
