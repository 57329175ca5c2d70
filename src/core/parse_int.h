#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vorn::core {

// The failure of reading an unsigned decimal number from a command-line argument.
struct ParseIntError {
  enum class Kind { Empty, InvalidDigit, PosOverflow };
  Kind kind;

  std::string to_display() const;
  std::string to_debug() const;
};

// Decimal digits with an optional leading "+"; anything else (a sign alone, "-", a point) is an
// invalid digit.
std::expected<std::uint64_t, ParseIntError> parse_u64(std::string_view text);

}  // namespace vorn::core
