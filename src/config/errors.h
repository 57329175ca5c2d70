#pragma once

#include <string>

namespace vorn::config {

// The error of every configuration operation: one message, complete in itself.
struct ConfigError {
  std::string message;

  std::string to_display() const { return message; }
  std::string to_debug() const;
  bool operator==(const ConfigError&) const = default;
};

// The failure of computing a virtual mode from a sizing request.
struct GeometryError {
  std::string message;

  std::string to_display() const { return message; }
  std::string to_debug() const;
  bool operator==(const GeometryError&) const = default;
};

}  // namespace vorn::config
