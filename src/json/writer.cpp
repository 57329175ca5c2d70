/*
 * Turns a sequence of calls into JSON text appended to one string, with a recursive walk that
 * feeds a Value tree through the same calls. Each value first passes begin_value, which puts a
 * comma and line break before an array element and nothing before a top-level value or one that
 * follows a key; for object entries, key has already done that. The stack empty_ holds one flag
 * per open container, so each begin call needs its matching end call and each key needs one value
 * after it.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "json/internal/plain_run.h"

namespace vorn::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The escape of one byte, or null when it is written unchanged.
const char* short_escape(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: return nullptr;
  }
}

void append_string(std::string& out, std::string_view text) {
  out += '"';
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  bool non_ascii = false;  // the writer takes text as it is given
  for (std::size_t i = 0;;) {
    // Copies everything up to the next byte that needs an escape in one go. For a"b the runs are a
    // and b, with the escaped quote written between them.
    const std::size_t run = internal::plain_run(bytes + i, text.size() - i, non_ascii);
    out.append(text, i, run);
    i += run;
    // Must come before the read below: a run that reaches the end leaves no byte to escape. Empty
    // text leaves here at once, giving just the two quotes.
    if (i == text.size()) break;
    const unsigned char c = bytes[i++];
    if (const char* escape = short_escape(c)) {
      out += escape;
    } else {
      const char unicode[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(unicode, sizeof unicode);
    }
  }
  out += '"';
}

}  // namespace

void append_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx.
  char buffer[40];
  // The longest result has 24 characters (sign, 17 digits, point, e, exponent sign, three exponent
  // digits), so the buffer cannot run out and the error code is not looked at.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  int exponent = 0;
  // from_chars accepts a minus sign but no plus sign, so a plus is stepped over. 27.5 arrives as
  // 2.75e+01 and leaves digits 275 and exponent 1.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);

  if (exponent < -5 || exponent > 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    // Going through an integer drops the padding zero of to_chars: 1.5e-07 is written as 1.5e-7.
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    out += "0.";
    // The first digit belongs at decimal place -exponent, so one zero fewer goes before it:
    // exponent -5 gives four zeros, and digit 1 becomes 0.00001.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    // The count of digits before the point. With digits 275 and exponent 1 it is 2, giving 27.5;
    // with digit 1 and exponent 2 it is 3, so two zeros are added, giving 100.0.
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
  }
}

std::string float_text(double value) {
  std::string out;
  append_float(out, value);
  return out;
}

Writer::Writer(Layout layout, std::size_t level) : layout_(layout), level_(level) {}

// Requires an open container, since it reads and clears the flag on top of the stack.
void Writer::new_entry() {
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  if (layout_ == Layout::Pretty) {
    out_ += '\n';
    out_.append(level_ * 2, ' ');
  }
}

void Writer::begin_value() {
  if (after_key_) {
    after_key_ = false;
  } else if (!empty_.empty()) {
    new_entry();  // an array element
  }
}

void Writer::close(char bracket) {
  // Lowered before the indentation is written, so the bracket lines up with the line that opened
  // the container.
  --level_;
  if (!empty_.back() && layout_ == Layout::Pretty) {
    out_ += '\n';
    out_.append(level_ * 2, ' ');
  }
  empty_.pop_back();
  out_ += bracket;
}

void Writer::open(char bracket) {
  // Must run before the push: the comma and line break belong to the enclosing container, whose
  // flag is still on top here.
  begin_value();
  out_ += bracket;
  empty_.push_back(true);
  ++level_;
}

void Writer::begin_object() { open('{'); }

void Writer::end_object() { close('}'); }

void Writer::begin_array() { open('['); }

void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
  new_entry();
  append_string(out_, name);
  out_ += layout_ == Layout::Pretty ? ": " : ":";
  // Tells the next begin_value that this entry's separator is already written.
  after_key_ = true;
}

void Writer::null() {
  begin_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  begin_value();
  out_ += value ? "true" : "false";
}

void Writer::unsigned_integer(std::uint64_t value) {
  begin_value();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void Writer::signed_integer(std::int64_t value) {
  begin_value();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void Writer::floating(double value) {
  begin_value();
  append_float(out_, value);
}

void Writer::string(std::string_view text) {
  begin_value();
  append_string(out_, text);
}

void write_value(Writer& out, bool value) { out.boolean(value); }
void write_value(Writer& out, std::uint8_t value) { out.unsigned_integer(value); }
void write_value(Writer& out, std::uint16_t value) { out.unsigned_integer(value); }
void write_value(Writer& out, std::uint32_t value) { out.unsigned_integer(value); }
void write_value(Writer& out, std::uint64_t value) { out.unsigned_integer(value); }
void write_value(Writer& out, std::int32_t value) { out.signed_integer(value); }
void write_value(Writer& out, std::int64_t value) { out.signed_integer(value); }
void write_value(Writer& out, double value) { out.floating(value); }
void write_value(Writer& out, std::string_view value) { out.string(value); }
void write_value(Writer& out, const std::string& value) { out.string(value); }
// Without this overload a string literal would pick the bool one, because pointer to bool is a
// standard conversion and beats the conversion to string_view.
void write_value(Writer& out, const char* value) { out.string(value); }

void write_value(Writer& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: out.null(); break;
    case Value::Kind::Bool: out.boolean(value.as_bool()); break;
    case Value::Kind::Unsigned: out.unsigned_integer(value.as_unsigned()); break;
    case Value::Kind::Signed: out.signed_integer(value.as_signed()); break;
    case Value::Kind::Float: out.floating(value.as_float()); break;
    case Value::Kind::String: out.string(value.as_string()); break;
    case Value::Kind::Array:
      out.begin_array();
      for (const Value& element : value.as_array()) write_value(out, element);
      out.end_array();
      break;
    case Value::Kind::Object:
      out.begin_object();
      // field writes the key and calls back into this function, so the recursion goes as deep as
      // the tree is nested.
      for (const Member& member : value.as_object()) out.field(member.key, member.value);
      out.end_object();
      break;
  }
}

}  // namespace vorn::json
