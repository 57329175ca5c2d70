/*
 * Converts between numbers and text with to_chars and from_chars, which use no locale. The parsers
 * accept a text only when the conversion stops exactly at its end, so "12x" and an empty text give
 * none.
 */
#include "ui/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "config/text_rules.h"

namespace vorn::ui {

std::string shortest_decimal(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string fixed_decimals(double value, int decimals) {
  // Room for the largest double in fixed form and its decimals.
  std::array<char, 400> buffer{};
  // The largest double has 309 digits before the point; with a sign and the point, 89 decimals
  // still fit.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  return std::string(buffer.data(), result.ptr);
}

std::string trim_trailing_zeros(std::string text) {
  // Without a point the zeros are significant: "100" must not become "1".
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  // "2.50" has ended as "2.5" by now, while "3.00" is down to "3." and loses its point here.
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::optional<double> parse_decimal(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // from_chars reads "inf" and "nan" successfully, hence the separate finite check.
  if (result.ec != std::errc{} || result.ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> parse_unsigned_decimal(std::string_view text) {
  std::string_view digits = config::trim_white_space(text);
  // Only one sign is dropped: " +42 " gives 42, while "+", "++5" and "-1" fail below, as does
  // 4294967296, which overflows 32 bits.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  // from_chars takes no sign for an unsigned type.
  const auto result = std::from_chars(digits.data(), end, value);
  if (result.ec != std::errc{} || result.ptr != end) return std::nullopt;
  return value;
}

}  // namespace vorn::ui
