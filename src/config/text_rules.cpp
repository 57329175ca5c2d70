#include "config/text_rules.h"

#include "core/utf.h"

namespace vorn::config {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_blank(std::string_view text) {
  bool blank = true;
  core::for_each_code_point(text, [&](char32_t c, std::string_view) {
    if (!is_white_space(c)) blank = false;
  });
  return blank;
}

}  // namespace vorn::config
