/*
 * Turns a mapping error into text: a line for people and a record of its fields for debugging.
 */
#include "config/mapping_error.h"

#include "core/debug_text.h"

namespace vorn::config {

// For group 3, stage "plan" and message "bad mode" this gives "group 3 plan: bad mode"; without a
// group it starts at the stage.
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

}  // namespace vorn::config
