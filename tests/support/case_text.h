#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vorn::test {

// A case's input text as it shows in its test name: in double quotes, printable ASCII as it is
// (quote and backslash escaped), every other byte as \xHH, so that a name stays on one line
// whatever bytes the case feeds in.
inline std::string case_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace vorn::test
