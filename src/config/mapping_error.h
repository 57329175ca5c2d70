#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::config {

// The error of the mapping machinery, from plan validation to a session's stop.
struct MappingError {
  std::string_view stage;  // a static text naming the failed step ("plan", "mode", ...)
  std::optional<std::uint32_t> group_id;
  std::string message;
  bool cleanup_incomplete = false;  // a rollback after the failure did not finish
  bool retryable = false;           // the controller may try again

  MappingError(std::string_view stage_name, std::string text)
      : stage(stage_name), message(std::move(text)) {}
  MappingError(std::string_view stage_name, std::uint32_t group, std::string text)
      : stage(stage_name), group_id(group), message(std::move(text)) {}

  // "group <id> <stage>: <message>", or "<stage>: <message>" without a group.
  std::string to_display() const;
  std::string to_debug() const;
  bool operator==(const MappingError&) const = default;
};

}  // namespace vorn::config
