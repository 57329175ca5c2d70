/*
 * Reads an unsigned 64-bit decimal number digit by digit and renders a failure either as a
 * sentence or as a debug record. The first problem met from the left decides the error kind.
 */
#include "core/parse_int.h"

#include <limits>

#include "core/debug_text.h"

namespace vorn::core {

std::string ParseIntError::to_display() const {
  switch (kind) {
    case Kind::Empty: return "cannot parse integer from empty string";
    case Kind::InvalidDigit: return "invalid digit found in string";
    case Kind::PosOverflow: return "number too large to fit in target type";
  }
  return {};
}

std::string ParseIntError::to_debug() const {
  std::string_view name = kind == Kind::Empty          ? "Empty"
                          : kind == Kind::InvalidDigit ? "InvalidDigit"
                                                       : "PosOverflow";
  return DebugRecord("ParseIntError").field("kind", name).finish();
}

std::expected<std::uint64_t, ParseIntError> parse_u64(std::string_view text) {
  using Kind = ParseIntError::Kind;
  if (text.empty()) return std::unexpected(ParseIntError{Kind::Empty});
  // The plus is dropped only when something follows it, so "+" alone reaches the loop and fails as
  // an invalid digit.
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::unexpected(ParseIntError{Kind::InvalidDigit});
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Digits are read left to right, so an overflow is reported before a later bad digit.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return std::unexpected(ParseIntError{Kind::PosOverflow});
    // This cannot wrap: after 1844674407370955161 a final 5 still fits, while a final 6 has been
    // refused above.
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace vorn::core
