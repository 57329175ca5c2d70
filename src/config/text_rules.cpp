#include "config/text_rules.h"

#include <cstddef>

#include "core/utf.h"

namespace vorn::config {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string_view trim_white_space(std::string_view text) {
  // The kept part runs from the first to the end of the last code point that is not white space.
  std::size_t first = text.size();
  std::size_t end = 0;
  core::for_each_code_point(text, [&](char32_t c, std::string_view unit) {
    if (is_white_space(c)) return;
    const auto at = static_cast<std::size_t>(unit.data() - text.data());
    if (first == text.size()) first = at;
    end = at + unit.size();
  });
  if (first == text.size()) return text.substr(0, 0);
  return text.substr(first, end - first);
}

}  // namespace vorn::config
