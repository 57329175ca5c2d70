#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::core {

// Structured "debug" renderings of values, the form printed after "Error: " when a command fails.

// A text in double quotes; backslash, double quote, \n, \r and \t escaped, other control
// characters as \u{hex}.
std::string debug_quote(std::string_view text);

// "None", or "Some(<n>)".
std::string debug_optional(const std::optional<std::uint64_t>& value);

std::string_view debug_bool(bool value);

// Wrapper form: name(inner), where inner is already a debug value.
std::string debug_wrapper(std::string_view name, std::string_view inner);

// Record form: Name { a: 1, b: "x" }. Field values are debug values.
class DebugRecord {
 public:
  explicit DebugRecord(std::string_view type_name);
  DebugRecord& field(std::string_view name, std::string_view debug_value);
  std::string finish() const;

 private:
  std::string text_;
  bool first_ = true;
};

}  // namespace vorn::core
