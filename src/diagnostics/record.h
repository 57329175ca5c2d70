#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::diagnostics {

// Severity, stored in one byte and ordered.
enum class Level : std::uint8_t { Debug = 0, Info = 1, Warn = 2, Error = 3 };

// "DEBUG", "INFO", "WARN", "ERROR": the names in the log file and on the diagnostics page.
std::string_view level_name(Level level);
// Exact and case-sensitive; anything else is rejected.
std::optional<Level> level_from_name(std::string_view name);

// Identifies one mapping session on the machine; its text form is "<process id>-<sequence>".
struct MappingSessionId {
  std::uint32_t process_id;
  std::uint64_t sequence;

  // The current process id and the next value of the process's session counter (the first is 1).
  static MappingSessionId new_id();
  std::string to_string() const;
};

// One diagnostic event. A record owns its texts; copying copies them.
struct Record {
  std::uint64_t time = 0;  // milliseconds since 1970-01-01 00:00:00 UTC
  std::string local_time;  // local wall-clock text; empty when unavailable
  Level level = Level::Info;
  std::string module;
  std::string stage;
  std::string mapping_session_id = "-";  // "-" when the event belongs to no session
  std::string message;

  // The record as one compact JSON object, keys in the file's fixed order, without line feed.
  std::string to_json() const;
  // One line of a log file: an object (unknown keys skipped, "local_time" optional) or an array
  // of the seven values. Empty when the line is not such a record.
  static std::optional<Record> parse_line(std::string_view line);

  bool operator==(const Record&) const = default;
};

}  // namespace vorn::diagnostics
