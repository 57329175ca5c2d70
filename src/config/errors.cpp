/*
 * Builds the debug text of both error types: the quoted message wrapped in the type's name.
 */
#include "config/errors.h"

#include "core/debug_text.h"

namespace vorn::config {

std::string ConfigError::to_debug() const {
  return core::debug_wrapper("ConfigError", core::debug_quote(message));
}

std::string GeometryError::to_debug() const {
  return core::debug_wrapper("GeometryError", core::debug_quote(message));
}

}  // namespace vorn::config
