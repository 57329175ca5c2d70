/*
 * Writes JSON strings and reads JSON values through a cursor that moves forward over one text.
 * Reading rests on a shared position: the public reads skip whitespace first, while read_hex4,
 * skip_number and skip_word start exactly where it stands. A failed read may leave the position
 * partway through a value. take() consumes only whitespace on a mismatch, so it can probe for an
 * optional comma or closing bracket.
 */
#include "diagnostics/internal/json_text.h"

#include <cstdio>

#include "core/utf.h"

namespace vorn::diagnostics::internal {
namespace {

// Leaves the encoding to the core conversion, which takes UTF-16, so a code point above U+FFFF is
// first split into a surrogate pair.
void append_utf8(std::string& out, char32_t c) {
  const std::u16string u16 =
      c >= 0x10000 ? std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                    static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))}
                   : std::u16string{static_cast<char16_t>(c)};
  out += core::utf16_to_utf8(u16);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  // A byte that is not part of valid UTF-8 is written as U+FFFD: one such byte in the file
  // would make every later read of the log fail.
  core::for_each_code_point(text, [&](char32_t cp, std::string_view bytes) {
    // The length separates two cases: a genuine U+FFFD in the text spans three bytes, a replaced
    // one covers the single bad byte.
    if (cp == 0xFFFD && bytes.size() == 1) {
      out += "\xEF\xBF\xBD";
      return;
    }
    if (bytes.size() > 1) {
      out += bytes;
      return;
    }
    const char c = bytes[0];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        // JSON requires escapes only below 0x20, so DEL is written as it is.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  });
  out += '"';
}

void JsonCursor::skip_whitespace() {
  while (pos_ < text_.size() &&
         (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
    ++pos_;
}

bool JsonCursor::take(char c) {
  skip_whitespace();
  if (pos_ >= text_.size() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

// A NUL byte in the text gives the same result as the end; at_end() tells them apart.
char JsonCursor::peek() {
  skip_whitespace();
  return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool JsonCursor::at_end() {
  skip_whitespace();
  return pos_ == text_.size();
}

std::optional<char32_t> JsonCursor::read_hex4() {
  // The position never passes the end, so this subtraction cannot wrap.
  if (text_.size() - pos_ < 4) return std::nullopt;
  char32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = text_[pos_++];
    value <<= 4;
    if (is_digit(c))
      value |= static_cast<char32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value |= static_cast<char32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value |= static_cast<char32_t>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return value;
}

std::optional<std::string> JsonCursor::read_string() {
  if (!take('"')) return std::nullopt;
  std::string out;
  while (pos_ < text_.size()) {
    const char c = text_[pos_++];
    if (c == '"') return out;
    // JSON allows control characters in a string only in escaped form.
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos_ >= text_.size()) return std::nullopt;
    switch (text_[pos_++]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto unit = read_hex4();
        if (!unit) return std::nullopt;
        char32_t cp = *unit;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;  // a lone low surrogate
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (!(pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u'))
            return std::nullopt;
          pos_ += 2;
          auto low = read_hex4();
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default: return std::nullopt;
    }
  }
  // The text ended before the closing quote.
  return std::nullopt;
}

std::optional<std::uint64_t> JsonCursor::read_u64() {
  skip_whitespace();
  const std::size_t start = pos_;
  if (!skip_number()) return std::nullopt;
  const std::string_view number = text_.substr(start, pos_ - start);
  std::uint64_t value = 0;
  for (const char c : number) {
    if (!is_digit(c)) return std::nullopt;  // a sign, a fraction or an exponent
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The limit test is rearranged so that it cannot overflow itself, as value * 10 + digit could.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool JsonCursor::read_null() {
  skip_whitespace();
  return skip_word("null");
}

bool JsonCursor::skip_word(std::string_view word) {
  // A remainder shorter than the word compares unequal. What follows the word is not examined:
  // "nullx" succeeds and leaves the cursor on the x.
  if (text_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool JsonCursor::skip_number() {
  const std::size_t start = pos_;
  const auto digits = [&] {
    const std::size_t from = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return pos_ > from;
  };
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  // A leading zero stands alone, as JSON demands: "012" is read as 0, and the cursor stays on the
  // 1 for the caller's next read.
  if (pos_ < text_.size() && text_[pos_] == '0') {
    ++pos_;
  } else if (!digits()) {
    return false;
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (!digits()) return false;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!digits()) return false;
  }
  return pos_ > start;
}

bool JsonCursor::skip_value() { return skip_value(0); }

bool JsonCursor::skip_value(int depth) {
  // Bounds the recursion, so deep nesting cannot exhaust the stack. The outermost value has depth
  // 0, so a value inside 128 containers is refused.
  if (depth >= kMaxDepth) return false;
  const char c = peek();
  if (c == '"') return read_string().has_value();
  if (c == '{' || c == '[') {
    const char close = c == '{' ? '}' : ']';
    // peek() left the position on the opening bracket itself.
    ++pos_;
    // An empty container ends here, because the loop insists on a member. That also makes "[1,]"
    // fail: after the comma, the bracket is no value.
    if (take(close)) return true;
    do {
      if (c == '{' && !(read_string() && take(':'))) return false;
      if (!skip_value(depth + 1)) return false;
    } while (take(','));
    return take(close);
  }
  if (c == 't') return skip_word("true");
  if (c == 'f') return skip_word("false");
  if (c == 'n') return skip_word("null");
  // Everything else lands here, including the end of the text, and fails unless it begins a
  // number.
  return skip_number();
}

}  // namespace vorn::diagnostics::internal
