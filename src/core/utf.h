#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::core {

// Calls f(code_point, bytes) for each UTF-8 sequence of `text`. An invalid byte is reported as
// U+FFFD with the one offending byte, so no input is lost.
template <class F>
void for_each_code_point(std::string_view text, F&& f);

bool is_valid_utf8(std::string_view text);

// Conversions at the Win32 boundary. Invalid input becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// The same conversion for text that must be well-formed: an unpaired surrogate gives nullopt.
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text);

// Appends the UTF-8 form of the code point `c`.
void append_utf8(std::string& out, char32_t c);

// Length of the UTF-8 sequence starting at text[i] if it is valid, else 0; *cp receives it.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t* cp);

template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    std::size_t n = decode_utf8(text, i, &cp);
    if (n == 0) {
      f(char32_t{0xFFFD}, text.substr(i, 1));
      ++i;
    } else {
      f(cp, text.substr(i, n));
      i += n;
    }
  }
}

}  // namespace vorn::core
