#pragma once

#include <string>

#include "platform/system_error.h"

namespace vorn::diagnostics {

// The error of a log operation: a kind and the text callers print.
struct LogError {
  enum class Kind { NotFound, InvalidInput, InvalidData, Other, System };
  Kind kind;
  std::string text;

  static LogError system(const platform::SystemError& error) {
    return {Kind::System, error.to_display()};
  }
  const std::string& to_display() const { return text; }
};

}  // namespace vorn::diagnostics
