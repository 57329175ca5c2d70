#include "json/error.h"

#include "core/debug_text.h"

namespace vorn::json {

std::string Error::to_display() const {
  if (!has_position()) return message_;
  return message_ + " at line " + std::to_string(line_) + " column " + std::to_string(column_);
}

std::string Error::to_debug() const {
  return "Error(" + core::debug_quote(message_) + ", line: " + std::to_string(line_) +
         ", column: " + std::to_string(column_) + ")";
}

}  // namespace vorn::json
