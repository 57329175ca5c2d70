#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace vorn::json {

// Pretty: every entry on its own line, two blanks per level, "{}" and "[]" when empty, no final
// line feed. Compact: one line without any blank (the diagnostics log line).
enum class Layout : std::uint8_t { Pretty, Compact };

// Writes one JSON value. Writing does not fail. Records write themselves through a
// write_value(Writer&, const Record&) found next to the record:
//
//   void write_value(json::Writer& out, const AspectRatio& ratio) {
//     out.begin_object();
//     out.field("width", ratio.width);
//     out.field("height", ratio.height);
//     out.end_object();
//   }
class Writer {
 public:
  // `level` is the indentation level of the line on which the value starts.
  explicit Writer(Layout layout = Layout::Pretty, std::size_t level = 0);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next object entry; its value follows.
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void unsigned_integer(std::uint64_t value);
  void signed_integer(std::int64_t value);
  // Shortest round-trip digits by the float rule (see float_text); null when not finite.
  void floating(double value);
  void string(std::string_view text);

  template <class T>
  void field(std::string_view name, const T& value) {
    key(name);
    write_value(*this, value);
  }
  // Leaves out the key together with an unset value.
  template <class T>
  void optional_field(std::string_view name, const std::optional<T>& value) {
    if (value) field(name, *value);
  }

  // Room for `bytes` of text in all, so a writer that knows its size grows its text once.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void begin_value();
  void new_entry();
  void open(char bracket);
  void close(char bracket);

  std::string out_;
  Layout layout_;
  std::size_t level_;
  std::vector<bool> empty_;  // per open container: nothing written into it yet
  bool after_key_ = false;
};

// A finite float as the shortest decimal that reads back to the same value: plain decimal with
// ".0" when whole for decimal exponents -5 to 15 (27.0, 0.00001), exponent form otherwise
// (1e+16, 1.5e-7); "-0.0" for negative zero. Non-finite values give "null".
void append_float(std::string& out, double value);
std::string float_text(double value);

void write_value(Writer& out, bool value);
void write_value(Writer& out, std::uint8_t value);
void write_value(Writer& out, std::uint16_t value);
void write_value(Writer& out, std::uint32_t value);
void write_value(Writer& out, std::uint64_t value);
void write_value(Writer& out, std::int32_t value);
void write_value(Writer& out, std::int64_t value);
void write_value(Writer& out, double value);
void write_value(Writer& out, std::string_view value);
void write_value(Writer& out, const std::string& value);
void write_value(Writer& out, const char* value);
void write_value(Writer& out, const Value& value);

// An unset optional is written as null; use Writer::optional_field to leave the key out.
template <class T>
void write_value(Writer& out, const std::optional<T>& value) {
  if (value)
    write_value(out, *value);
  else
    out.null();
}

template <class T>
void write_value(Writer& out, const std::vector<T>& values) {
  out.begin_array();
  for (const T& value : values) write_value(out, value);
  out.end_array();
}

// The text of one value starting at indentation `level`.
template <class T>
std::string to_text(const T& value, Layout layout = Layout::Pretty, std::size_t level = 0) {
  Writer out(layout, level);
  write_value(out, value);
  return out.take();
}

}  // namespace vorn::json
