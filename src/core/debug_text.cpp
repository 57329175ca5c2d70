/*
 * Builds debug text for floats, quoted strings, optionals, rectangles and records by joining
 * string pieces. A float has its special values and sign settled first; the magnitude is then
 * split into digits and a decimal exponent, from which one of two layouts is printed. Records and
 * wrappers insert the inner text unchanged, so it must already be quoted or formatted.
 */
#include "core/debug_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/utf.h"

namespace vorn::core {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

void append_hex_escape(std::string& out, char32_t c) {
  // Room for the longest escape: three characters of prefix, eight hex digits, the closing brace
  // and the terminator.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  out += buffer;
}

// The shortest round-trip digits of a finite, non-negative value and its decimal exponent:
// value = d1.d2d3... x 10^exponent.
struct ShortestDigits {
  std::string digits;
  int exponent = 0;
};

ShortestDigits shortest_digits(double value) {
  char buffer[64];
  // Without a precision argument, to_chars picks the fewest digits that read back to the same
  // double.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  ShortestDigits out;
  for (char c : text.substr(0, e))
    if (c != '.') out.digits += c;
  // from_chars accepts a minus but no plus, so the plus in "1e+16" is stepped over.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                  out.exponent);
  return out;
}

std::string plain_decimal(const ShortestDigits& d) {
  // For 0.00015 the digits are "15" and the exponent is -4, so three zeros follow the point.
  if (d.exponent < 0)
    return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  const auto whole = static_cast<std::size_t>(d.exponent) + 1;
  // For 1500 the digits "15" are padded to four whole places, giving "1500.0".
  if (d.digits.size() <= whole) return d.digits + std::string(whole - d.digits.size(), '0') + ".0";
  return d.digits.substr(0, whole) + "." + d.digits.substr(whole);
}

std::string exponent_form(const ShortestDigits& d) {
  std::string out = d.digits.substr(0, 1);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  return out + "e" + std::to_string(d.exponent);
}

}  // namespace

std::string debug_float(double value) {
  if (std::isnan(value)) return "NaN";
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss.
  const std::string sign = std::signbit(value) ? "-" : "";
  const double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) return sign + "inf";
  // Zero lies below the plain range and would otherwise print as "0e0".
  if (magnitude == 0) return sign + "0.0";
  const ShortestDigits digits = shortest_digits(magnitude);
  if (magnitude >= 1e-4 && magnitude < 1e16) return sign + plain_decimal(digits);
  return sign + exponent_form(digits);
}

std::string debug_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom) {
  return DebugRecord("RECT")
      .field("left", std::to_string(left))
      .field("top", std::to_string(top))
      .field("right", std::to_string(right))
      .field("bottom", std::to_string(bottom))
      .finish();
}

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for_each_code_point(text, [&](char32_t c, std::string_view bytes) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // An invalid byte arrives as U+FFFD, which is no control character, so the original byte
        // is copied.
        if (is_control(c))
          append_hex_escape(out, c);
        else
          out += bytes;
    }
  });
  out += '"';
  return out;
}

std::string debug_optional(const std::optional<std::uint64_t>& value) {
  if (!value) return "None";
  return debug_wrapper("Some", std::to_string(*value));
}

std::string_view debug_bool(bool value) { return value ? "true" : "false"; }

std::string debug_wrapper(std::string_view name, std::string_view inner) {
  std::string out(name);
  out += '(';
  out += inner;
  out += ')';
  return out;
}

DebugRecord::DebugRecord(std::string_view type_name) : text_(type_name) {}

DebugRecord& DebugRecord::field(std::string_view name, std::string_view debug_value) {
  // The brace waits for the first field, so a record without fields prints as its bare name.
  text_ += first_ ? " { " : ", ";
  first_ = false;
  text_ += name;
  text_ += ": ";
  text_ += debug_value;
  return *this;
}

std::string DebugRecord::finish() const { return first_ ? text_ : text_ + " }"; }

}  // namespace vorn::core
