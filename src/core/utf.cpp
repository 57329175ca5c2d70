/*
 * Validates UTF-8 and converts between it and UTF-16, with decode_utf8 as the one place that
 * judges a UTF-8 sequence. The lenient conversions put U+FFFD for a bad byte or unpaired surrogate
 * and resume one unit later. The strict conversion checks the surrogates first and then reuses the
 * lenient one.
 */
#include "core/utf.h"

#include <cstdint>
#include <cstring>

namespace vorn::core {
namespace {

bool eight_ascii_bytes(const char* bytes) {
  std::uint64_t word;
  // memcpy allows any alignment, and byte order is irrelevant because the mask tests the top bit
  // of each byte.
  std::memcpy(&word, bytes, 8);
  return (word & 0x8080808080808080u) == 0;
}

}  // namespace

std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t* cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The caller must pass an index inside the text.
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  std::size_t n;
  char32_t value;
  // The smallest code point that needs this many bytes; a lower result is an overlong form.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, value = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, value = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte, or a byte from 0xF8 up, cannot begin a sequence.
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values beyond Unicode's range, and
  // surrogates.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return n;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Most texts are mostly ASCII: eight such bytes at a time, then one.
    if (text.size() - i >= 8 && eight_ascii_bytes(text.data() + i)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    std::size_t n = decode_utf8(text, i, &cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::u16string utf8_to_utf16(std::string_view text) {
  // Never more UTF-16 units than UTF-8 bytes: written in place, then cut to length.
  std::u16string out(text.size(), u'\0');
  char16_t* next = out.data();
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      *next++ = byte;
      ++i;
      continue;
    }
    char32_t c;
    const std::size_t n = decode_utf8(text, i, &c);
    if (n == 0) c = 0xFFFD;
    // Skipping just one byte after a failure lets a valid character right behind a broken sequence
    // still be decoded.
    i += n == 0 ? 1 : n;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give D83D and whose lower ten give DE00.
      c -= 0x10000;
      *next++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *next++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *next++ = static_cast<char16_t>(c);
    }
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
}

// Expects a code point up to U+10FFFF that is no surrogate. Each continuation byte carries six
// bits: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  // Exact for pure ASCII; other text needs more bytes than units, and the string grows.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A run of ASCII goes in with one size change.
    std::size_t end = i;
    while (end < text.size() && text[end] < 0x80) ++end;
    if (end != i) {
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      for (std::size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
      i = end;
      // The run may have reached the end, where text[i] below would have no unit to read.
      if (i == text.size()) break;
    }
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // Steps over the low surrogate; the loop's own increment passes the other unit.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
  return out;
}

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A low surrogate seen here is unpaired, since the branch below steps over each paired one.
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    }
  }
  return utf16_to_utf8(text);
}

}  // namespace vorn::core
