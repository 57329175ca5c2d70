#include "core/debug_text.h"

#include <cstdio>

#include "core/utf.h"

namespace vorn::core {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

void append_hex_escape(std::string& out, char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  out += buffer;
}

}  // namespace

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
  text_ += first_ ? " { " : ", ";
  first_ = false;
  text_ += name;
  text_ += ": ";
  text_ += debug_value;
  return *this;
}

std::string DebugRecord::finish() const { return first_ ? text_ : text_ + " }"; }

}  // namespace vorn::core
