#pragma once

// The number texts the window shows. Every text is independent of the locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::ui {

// The shortest text that reads back as the same double (27 gives "27", 31.5 gives "31.5").
std::string shortest_decimal(double value);

// The binary value printed with exactly `decimals` digits after the point.
std::string fixed_decimals(double value, int decimals);

// A fixed-decimals text without trailing zeros and then without a trailing point.
std::string trim_trailing_zeros(std::string text);

// A locale-free decimal number of the whole text; none when the text is not one or its value is
// not finite ("inf" and "nan" are not numbers here).
std::optional<double> parse_decimal(std::string_view text);

// An unsigned 32-bit decimal number: the digits of the text without its surrounding Unicode white
// space, after one optional "+".
std::optional<std::uint32_t> parse_unsigned_decimal(std::string_view text);

}  // namespace vorn::ui
