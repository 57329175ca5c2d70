#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {
class SystemError;
}

namespace vorn::mapping {

// The one error of session start, stop, topology apply, renderer start and recovery. `stage`
// names the step that failed (always a literal); the flags tell the controller whether
// resources may have been left behind and whether trying again may help.
struct MappingError {
  std::string_view stage;
  std::optional<std::uint32_t> group_id;
  std::string message;
  bool cleanup_incomplete = false;
  bool retryable = false;

  MappingError(std::string_view stage_name, std::string text)
      : stage(stage_name), message(std::move(text)) {}
  MappingError(std::string_view stage_name, std::uint32_t group, std::string text)
      : stage(stage_name), group_id(group), message(std::move(text)) {}

  static MappingError for_group(std::uint32_t group, std::string_view stage_name, std::string text);
  // Stage "device": creating the virtual display device failed.
  static MappingError from_device_error(const platform::SystemError& error);
  static MappingError cancelled();
  // cancelled() when the flag is set, else nothing.
  static std::optional<MappingError> cancelled_if(const std::atomic<bool>& cancel);
  static MappingError topology(std::string text);

  // An undo of the failed step failed as well: resources may be left behind. The primary
  // error keeps its stage, group and retryable flag; the other text is appended.
  void note_rollback_failure(const MappingError& rollback);
  void note_rollback_text(std::string_view rollback);

  // "group <id> <stage>: <message>", or "<stage>: <message>" without a group.
  std::string to_display() const;
  std::string to_debug() const;

  friend bool operator==(const MappingError&, const MappingError&) = default;
};

// "; cleanup was incomplete: <text>", appended by the recovery worker to a message.
std::string cleanup_incomplete_suffix(std::string_view text);

}  // namespace vorn::mapping
