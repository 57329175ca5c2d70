/*
 * Builds the texts of reading errors from a few fixed forms: a missing, duplicate or unknown name,
 * a wrong type or value, a wrong length. A caller describes what it met with one of the found
 * functions and passes that text to invalid_type or invalid_value, which join it to the
 * expectation. Names and numbers stand between backquotes, while string values go through
 * debug_quote.
 */
#include "json/internal/messages.h"

#include "core/debug_text.h"
#include "json/writer.h"

namespace vorn::json::internal {
namespace {

// `a`; `a` or `b`; one of `a`, `b`, `c`
std::string name_list(std::span<const std::string_view> names) {
  // One name stands alone, two are joined by "or", and three or more get the "one of" lead and
  // commas. The unknown-name functions deal with an empty list before coming here.
  std::string out;
  if (names.size() > 2) out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " or " : ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "`";
  out += text;
  out += '`';
  return out;
}

// "<kind><found>, expected <expecting>"
std::string form(std::string_view kind, std::string_view found, std::string_view expecting) {
  // The kind brings its own colon and space: "invalid type: " with "null" and "a string" gives
  // "invalid type: null, expected a string".
  std::string out(kind);
  out += found;
  out += ", expected ";
  out += expecting;
  return out;
}

}  // namespace

std::string missing_field(std::string_view name) { return "missing field " + quoted(name); }

std::string duplicate_field(std::string_view name) { return "duplicate field " + quoted(name); }

std::string unknown_field(std::string_view key, std::span<const std::string_view> names) {
  // An empty list would leave nothing to say after "expected", so the sentence ends differently.
  if (names.empty()) return "unknown field " + quoted(key) + ", there are no fields";
  return "unknown field " + quoted(key) + ", expected " + name_list(names);
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  if (names.empty()) return "unknown variant " + quoted(name) + ", there are no variants";
  return "unknown variant " + quoted(name) + ", expected " + name_list(names);
}

std::string invalid_type(std::string_view found, std::string_view expecting) {
  return form("invalid type: ", found, expecting);
}

std::string invalid_value(std::string_view found, std::string_view expecting) {
  return form("invalid value: ", found, expecting);
}

// A count of 1 against "struct P with 3 elements" gives "invalid length 1, expected struct P with
// 3 elements".
std::string invalid_length(std::size_t count, std::string_view expecting) {
  std::string out = "invalid length " + std::to_string(count) + ", expected ";
  out += expecting;
  return out;
}

std::string with_elements(std::string_view expecting, std::size_t count) {
  std::string out(expecting);
  out += " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
  return out;
}

std::string elements_in_sequence(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

std::string found_unsigned(std::uint64_t value) {
  return "integer " + quoted(std::to_string(value));
}

std::string found_signed(std::int64_t value) { return "integer " + quoted(std::to_string(value)); }

std::string found_float(double value) { return "floating point " + quoted(float_text(value)); }

std::string found_bool(bool value) { return "boolean " + quoted(value ? "true" : "false"); }

std::string found_string(std::string_view text) { return "string " + core::debug_quote(text); }

// Numbers, booleans and strings show their value; arrays and objects are named by kind alone,
// which keeps their contents out of the message.
std::string found(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return std::string(kFoundNull);
    case Value::Kind::Bool: return found_bool(value.as_bool());
    case Value::Kind::Unsigned: return found_unsigned(value.as_unsigned());
    case Value::Kind::Signed: return found_signed(value.as_signed());
    case Value::Kind::Float: return found_float(value.as_float());
    case Value::Kind::String: return found_string(value.as_string());
    case Value::Kind::Array: return std::string(kFoundSequence);
    case Value::Kind::Object: return std::string(kFoundMap);
  }
  return {};
}

}  // namespace vorn::json::internal
