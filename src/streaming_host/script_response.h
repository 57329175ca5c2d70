#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/reader.h"

namespace vorn::streaming_host {

// The management script's answer: one JSON object (or the array ok, port, pid, message) on
// the last non-blank line of its standard output. Missing keys and nulls are absent.
struct ScriptResponse {
  bool ok = false;
  std::optional<std::uint16_t> port;
  std::optional<std::uint32_t> pid;
  std::optional<std::string> message;
  bool operator==(const ScriptResponse&) const = default;
};

json::Status read_value(json::Reader& in, ScriptResponse& out);

// Reads the answer from the script's captured output streams; the error is the failure text.
std::expected<ScriptResponse, std::string> read_script_response(std::string_view standard_output,
                                                                std::string_view standard_error);

}  // namespace vorn::streaming_host
