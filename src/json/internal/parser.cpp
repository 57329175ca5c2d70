/*
 * Reads JSON text from a byte buffer with one cursor, i_, that only moves forward. The read
 * methods skip whitespace, look at the next byte and either consume the value or report why it
 * does not fit. Containers go through in_container, which counts nesting, runs a body over the
 * entries and consumes the closing bracket; read_any builds a Value tree, and skip passes over a
 * value without keeping it. Failures travel up as Error values, and those made without a place can
 * receive one in settle. Decoded strings share scratch_, so a key or text must be used or copied
 * before the next string is parsed.
 */
#include "json/internal/parser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

#include "core/utf.h"
#include "json/internal/messages.h"
#include "json/internal/plain_run.h"

namespace vorn::json::internal {
namespace {

constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
// Also reported for a trailing surrogate that comes first, and for a leading one followed by an
// escape that is no trailing surrogate.
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives names.size() when the key is not in the list; the callers compare against that size before
// they use the index.
std::size_t find_name(std::span<const std::string_view> names, std::string_view key) {
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), key) - names.begin());
}

std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace

// What scan_number found. The magnitude counts only while integer is true; otherwise parse_float
// converts the text again, from start up to the cursor. The sign is kept apart, so -5 has
// magnitude 5.
struct Parser::NumberLiteral {
  std::size_t start;
  bool negative;
  bool integer;  // no fraction, no exponent and within 64 bits
  std::uint64_t magnitude;
};

// Returns the first byte that is not JSON whitespace with the cursor left on it, or -1 at the end
// of the input. The loop works on a local copy of the cursor, which has to be stored back before
// each return.
int Parser::skip_ws() {
  constexpr std::uint64_t kSpaces = 0x2020202020202020u;
  std::size_t i = i_;
  for (;;) {
    if (i == n_) {
      i_ = i;
      return -1;
    }
    const unsigned char c = s_[i];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      i_ = i;
      return c;
    }
    ++i;
    // Indentation comes in runs of spaces after a line feed: passed over a word at a time. The
    // byte that ends the run is taken from the word, not read again.
    for (std::uint64_t word; n_ - i >= 8; i += 8) {
      // memcpy permits a load from an unaligned address, and the loop condition keeps the eight
      // bytes inside the input.
      std::memcpy(&word, s_ + i, 8);
      // The run is measured from the low end of the word, so the first byte of the text has to be
      // the lowest one.
      if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
      const std::uint64_t other = word ^ kSpaces;
      if (other == 0) continue;
      // Spaces cancel to zero, so the lowest set bit lies in the first byte that is no space, and
      // clearing three bits rounds down to the start of that byte. With two spaces and then a
      // quote, 0x22 ^ 0x20 is 0x02 in byte 2: bit 17 becomes 16, and i advances by 2.
      const int bits = std::countr_zero(other) & ~7;
      i += static_cast<std::size_t>(bits / 8);
      const auto next = static_cast<unsigned char>(word >> bits);
      // Tab, line feed and carriage return are all below a space, so a greater byte ends the
      // whitespace at once. A lower one goes back to the outer loop, which tells whitespace from
      // other control bytes.
      if (next > ' ') {
        i_ = i;
        return next;
      }
      break;
    }
  }
}

namespace {

Error at_index(const unsigned char* s, std::size_t index, std::string message) {
  // The index is the number of bytes read, so the column is what was read since the last line
  // feed. If the last byte read is itself a line feed, the result is the next line with column 0.
  // Counting here, when an error is built, spares the reading code from tracking lines.
  std::uint64_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < index; ++k) {
    if (s[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  return Error(std::move(message), line, index - line_start);
}

}  // namespace

// For a byte already consumed, or for the end of the input: the cursor itself is the place.
Error Parser::error(std::string message) const { return at_index(s_, i_, std::move(message)); }

// For a byte that was looked at but not consumed, which is counted as read. In [1 2] the cursor is
// at 3 when the 2 is refused, so the column is 4. At the end of the input there is no such byte,
// and min keeps the place at n_.
Error Parser::peek_error(std::string message) const {
  return at_index(s_, std::min(n_, i_ + 1), std::move(message));
}

// An error that has a place keeps it, so the innermost place survives while the containers around
// it close.
Error Parser::place(Error error) const {
  if (error.has_position()) return error;
  return this->error(error.message());
}

// The closing step of a container runs even after its body failed; the body's error wins and
// takes the place where the closing step left the cursor.
Status Parser::settle(Status body, Status closing) const {
  // For {"a":1} with a required field missing, the body stops before the brace, end_map consumes
  // it, and the error is placed at column 7.
  if (!body) return fail(place(std::move(body.error())));
  return closing;
}

// Call it once the document's value has been read: from there to the end only whitespace may
// remain.
Status Parser::finish() {
  if (peek_ws() >= 0) return fail(peek_error(std::string(kTrailingCharacters)));
  return {};
}

// The counter holds the levels left plus one: from 3, two nested containers open, and the third
// brings it to 0 and is refused. The callers have not consumed the bracket yet, hence peek_error.
Status Parser::enter() {
  if (--depth_ == 0) return fail(peek_error(std::string(kRecursionLimit)));
  return {};
}

// Takes the rest of a literal whose first letter the caller has consumed. A byte is consumed
// before it is compared, so the error for nulx names the x. What follows a complete word, as in
// nullx, is left for the next step to refuse.
Status Parser::ident(std::string_view rest) {
  for (const char expected : rest) {
    if (i_ >= n_) return fail(error(std::string(kEofValue)));
    if (s_[i_++] != static_cast<unsigned char>(expected))
      return fail(error(std::string(kExpectedIdent)));
  }
  return {};
}

// Moves the cursor over the bytes of a string that need no attention. True when a byte passed
// over is not ASCII.
bool Parser::scan_plain() {
  bool non_ascii = false;
  // Both string readers take a stopping byte that is neither quote nor backslash for a control
  // character, so plain_run must stop at nothing else before the end.
  i_ += plain_run(s_ + i_, n_ - i_, non_ascii);
  return non_ascii;
}

// After the opening quote. The text is borrowed from the input unless it holds escapes.
std::expected<std::string_view, Error> Parser::parse_string() {
  // Marks where the bytes not yet copied begin. For an a, an escaped line feed and a b, the chunk
  // a goes to scratch_, the escape appends its character, run moves behind the escape, and the
  // closing quote adds the b.
  std::size_t run = i_;
  bool copied = false;
  bool non_ascii = false;
  scratch_.clear();
  for (;;) {
    non_ascii |= scan_plain();
    if (i_ == n_) return fail(error(std::string(kEofString)));
    const auto chunk = std::string_view(reinterpret_cast<const char*>(s_) + run, i_ - run);
    const unsigned char c = s_[i_++];
    if (c == '"') {
      std::string_view text = chunk;
      if (copied) {
        scratch_ += chunk;
        text = scratch_;
      }
      // Escapes only ever add whole characters, so checking the joined text checks the input.
      if (non_ascii && !core::is_valid_utf8(text))
        return fail(error(std::string(kInvalidCodePoint)));
      // Without escapes the view lasts as long as the input; with them, only until the next
      // parse_string clears scratch_.
      return text;
    }
    if (c != '\\') return fail(error(std::string(kControlCharacter)));
    scratch_ += chunk;
    copied = true;
    if (auto status = parse_escape(); !status) return fail(status.error());
    run = i_;
  }
}

// Runs after the backslash and appends the character meant to scratch_. The byte after the
// backslash is consumed before it is judged, so the error for an unknown escape names that byte.
Status Parser::parse_escape() {
  if (i_ >= n_) return fail(error(std::string(kEofString)));
  switch (s_[i_++]) {
    case '"': scratch_ += '"'; return {};
    case '\\': scratch_ += '\\'; return {};
    case '/': scratch_ += '/'; return {};
    case 'b': scratch_ += '\b'; return {};
    case 'f': scratch_ += '\f'; return {};
    case 'n': scratch_ += '\n'; return {};
    case 'r': scratch_ += '\r'; return {};
    case 't': scratch_ += '\t'; return {};
    case 'u': break;
    default: return fail(error(std::string(kInvalidEscape)));
  }
  auto first = hex_escape();
  if (!first) return fail(first.error());
  char32_t code_point = *first;
  // A trailing surrogate has a meaning only behind a leading one, so it cannot come first.
  if (code_point >= 0xDC00 && code_point <= 0xDFFF) return fail(error(std::string(kLoneSurrogate)));
  if (code_point >= 0xD800 && code_point <= 0xDBFF) {
    // A leading surrogate is half a character: a second u escape must follow at once, with nothing
    // in between.
    for (const unsigned char expected : {'\\', 'u'}) {
      if (i_ >= n_) return fail(error(std::string(kEofString)));
      if (s_[i_++] != expected) return fail(error(std::string(kEndOfHexEscape)));
    }
    auto second = hex_escape();
    if (!second) return fail(second.error());
    if (*second < 0xDC00 || *second > 0xDFFF) return fail(error(std::string(kLoneSurrogate)));
    // Each half carries ten bits. For D83D and DE00: 0x3D << 10 is 0xF400, plus 0x200 is 0xF600,
    // plus 0x10000 is the code point 0x1F600.
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*second - 0xDC00);
  }
  core::append_utf8(scratch_, code_point);
  return {};
}

std::expected<char32_t, Error> Parser::hex_escape() {
  if (i_ + 4 > n_) {
    // With fewer than four bytes left, the cursor goes to the end so that the error names the end
    // of the input.
    i_ = n_;
    return fail(error(std::string(kEofString)));
  }
  char32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    const int digit = hex_value(s_[i_++]);
    if (digit < 0) return fail(error(std::string(kInvalidEscape)));
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

// A skipped string is checked for its form only: escapes and control characters.
Status Parser::skip_string() {
  // Walks as parse_string does but leaves scratch_ alone. hex_escape serves only to check for four
  // hex digits here, so its value is dropped and surrogates are not paired.
  for (;;) {
    scan_plain();
    if (i_ == n_) return fail(error(std::string(kEofString)));
    const unsigned char c = s_[i_++];
    if (c == '"') return {};
    if (c != '\\') return fail(error(std::string(kControlCharacter)));
    if (i_ >= n_) return fail(error(std::string(kEofString)));
    const unsigned char escape = s_[i_++];
    if (escape == 'u') {
      if (auto digits = hex_escape(); !digits) return fail(digits.error());
    } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(escape)) ==
               std::string_view::npos) {
      return fail(error(std::string(kInvalidEscape)));
    }
  }
}

// At a '-' or a digit. A skipped number reports a missing digit at the end as invalid.
std::expected<Parser::NumberLiteral, Error> Parser::scan_number(bool skipping) {
  const std::string_view eof = skipping ? kInvalidNumber : kEofValue;
  // The integer flag starts true and is cleared by a fraction, an exponent or a magnitude beyond
  // 64 bits.
  NumberLiteral literal{i_, s_[i_] == '-', true, 0};
  if (literal.negative) ++i_;
  if (i_ >= n_) return fail(error(std::string(eof)));
  const unsigned char first = s_[i_++];
  if (first == '0') {
    // A leading zero must be the only digit before the point: 01 is refused at the 1, while 0 and
    // 0.5 go on.
    if (i_ < n_ && is_digit(s_[i_])) return fail(peek_error(std::string(kInvalidNumber)));
  } else if (is_digit(first)) {
    // Nineteen digits always fit in 64 bits; beyond them the magnitude takes one more digit
    // while that stays within 64 bits.
    std::uint64_t magnitude = first - '0';
    // The first digit is already in the magnitude, which is why the unchecked loop below stops
    // after 18 more and not 19.
    std::size_t i = i_;
    for (const std::size_t unchecked = std::min(n_, i + 18); i < unchecked && is_digit(s_[i]); ++i)
      magnitude = magnitude * 10 + (s_[i] - '0');
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max() / 10;
    constexpr unsigned kLastDigit = std::numeric_limits<std::uint64_t>::max() % 10;
    for (; i < n_ && is_digit(s_[i]); ++i) {
      const unsigned digit = s_[i] - '0';
      // The largest value is 18446744073709551615: at a magnitude of 1844674407370955161 a digit
      // up to 5 still fits, while a 6 turns the literal into a float. The loop runs on after that,
      // because the remaining digits still have to be passed over.
      if (magnitude < kLast || (magnitude == kLast && digit <= kLastDigit))
        magnitude = magnitude * 10 + digit;
      else
        literal.integer = false;
    }
    i_ = i;
    literal.magnitude = magnitude;
  } else {
    return fail(error(std::string(kInvalidNumber)));
  }
  if (i_ < n_ && s_[i_] == '.') {
    ++i_;
    if (i_ >= n_) return fail(peek_error(std::string(eof)));
    // The point needs at least one digit behind it, so 1.x and 1.e5 are refused.
    if (!is_digit(s_[i_])) return fail(peek_error(std::string(kInvalidNumber)));
    while (i_ < n_ && is_digit(s_[i_])) ++i_;
    literal.integer = false;
  }
  if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
    ++i_;
    if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    if (i_ >= n_) return fail(error(std::string(eof)));
    // The byte is consumed before it is judged, so the error for 1ex names the x at column 3.
    if (!is_digit(s_[i_++])) return fail(error(std::string(kInvalidNumber)));
    while (i_ < n_ && is_digit(s_[i_])) ++i_;
    literal.integer = false;
  }
  return literal;
}

Status Parser::parse_number(Value& out) {
  auto literal = scan_number(false);
  if (!literal) return fail(literal.error());
  if (literal->integer) {
    const std::uint64_t magnitude = literal->magnitude;
    if (!literal->negative) {
      out.hold(Value::Kind::Unsigned, magnitude);
      return {};
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    // A negative zero falls through to Float, since an integer zero cannot keep its sign. So does
    // a negative number whose magnitude is above 2^63.
    if (magnitude != 0 && magnitude <= kMinMagnitude) {
      // 2^63 has no positive 64-bit signed form that could be negated, so the minimum is given
      // directly.
      out.hold(Value::Kind::Signed, magnitude == kMinMagnitude
                                        ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude));
      return {};
    }
  }
  auto value = parse_float(literal->start);
  if (!value) return fail(value.error());
  out.hold(Value::Kind::Float, *value);
  return {};
}

std::expected<double, Error> Parser::parse_float(std::size_t start) const {
  const char* first = reinterpret_cast<const char*>(s_) + start;
  const char* last = reinterpret_cast<const char*>(s_) + i_;
  double value = 0;
  const auto result = std::from_chars(first, last, value);
  // scan_number has already checked the form of the literal, so range is the one failure left to
  // handle.
  if (result.ec != std::errc::result_out_of_range) return value;
  // Out of range: too large is refused, too small is zero. The literal's decimal exponent tells
  // which: the exponent part plus the place of the first significant digit.
  const std::string_view text(first, static_cast<std::size_t>(last - first));
  // Without an exponent the search gives npos, which min turns into the length of the text, so the
  // mantissa below is then the whole literal.
  const std::size_t e = std::min(text.find_first_of("eE"), text.size());
  long long exponent = 0;
  if (e < text.size()) {
    std::string_view digits = text.substr(e + 1);
    const bool minus = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    // The cap keeps an exponent of many digits from overflowing: ten times 2^40 plus 9 is still
    // far within long long.
    for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1LL << 40);
    if (minus) exponent = -exponent;
  }
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t significant = mantissa.find_first_of("123456789");
  // Without a digit from 1 to 9 the value is zero whatever the exponent says; the sign is kept.
  if (significant == std::string_view::npos) return text.front() == '-' ? -0.0 : 0.0;
  // The power of ten of the first significant digit. In 123.4 the point is at 3 and the digit at
  // 0, so 3 - 0 - 1 = 2; in 0.001 they are at 1 and 4, so 1 - 4 = -3. A minus sign shifts both
  // alike and changes nothing.
  const auto place = static_cast<long long>(point) - static_cast<long long>(significant) -
                     (significant < point ? 1 : 0);
  // A literal that is out of range lies far from 1, so the sign of the sum is enough: 1e400 gives
  // 400 and is refused, 1e-400 gives -400 and becomes zero.
  if (exponent + place >= 0) return fail(error(std::string(kNumberOutOfRange)));
  return text.front() == '-' ? -0.0 : 0.0;
}

// The invalid-type error for the value about to be read; the value is consumed when it is a
// scalar, so that the error names the place behind it.
Error Parser::invalid_type(std::string_view expecting) {
  // A malformed scalar reports its own error instead: where a string is wanted, null gives the
  // type error at column 4, but nul gives the end-of-input error.
  std::string found_text;
  switch (peek()) {
    case 'n':
      ++i_;
      if (auto status = ident("ull"); !status) return status.error();
      found_text = kFoundNull;
      break;
    case 't':
    case 'f': {
      const bool value = s_[i_++] == 't';
      if (auto status = ident(value ? "rue" : "alse"); !status) return status.error();
      found_text = found_bool(value);
      break;
    }
    case '"': {
      ++i_;
      auto text = parse_string();
      if (!text) return text.error();
      found_text = found_string(*text);
      break;
    }
    // Containers are not consumed, so the place is the one before the bracket: column 0 for a
    // bracket that starts the input.
    case '[': return error(internal::invalid_type(kFoundSequence, expecting));
    case '{': return error(internal::invalid_type(kFoundMap, expecting));
    default: {
      // A byte that starts no JSON value is a syntax error, and that is reported in place of a
      // type error.
      if (peek() != '-' && !(peek() >= 0 && is_digit(static_cast<unsigned char>(peek()))))
        return peek_error(std::string(kExpectedValue));
      Value number;
      if (auto status = parse_number(number); !status) return status.error();
      found_text = found(number);
    }
  }
  return error(internal::invalid_type(found_text, expecting));
}

Status Parser::read_bool(bool& out) {
  const int c = peek_ws();
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  if (c != 't' && c != 'f') return fail(invalid_type("a boolean"));
  ++i_;
  // Set before the rest of the word is checked, so out holds an answer only when the call
  // succeeds.
  out = c == 't';
  return ident(out ? "rue" : "alse");
}

// The result is of kind Unsigned, Signed or Float, and narrowing it is up to the caller. The
// expecting text is used only when the next value is no number.
std::expected<Value, Error> Parser::read_number(std::string_view expecting) {
  const int c = peek_ws();
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  if (c != '-' && !is_digit(static_cast<unsigned char>(c))) return fail(invalid_type(expecting));
  Value number;
  if (auto status = parse_number(number); !status) return fail(status.error());
  return number;
}

Status Parser::read_string(std::string& out) {
  const int c = peek_ws();
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  if (c != '"') return fail(invalid_type("a string"));
  ++i_;
  auto text = parse_string();
  if (!text) return fail(text.error());
  // Copied, because the view may lie in scratch_. After a failure out is as it was before.
  out.assign(*text);
  return {};
}

// The blocks nested in the value come from the arena, whose chunks the value takes over; a
// failed read lets them go.
Status Parser::read_any(Value& out) {
  // Built aside, so that out changes only once the whole value has been read.
  Value value;
  auto status = read_tree(value, true);
  if (!status) {
    Arena::release(arena_.take());
    return status;
  }
  out = std::move(value);
  return {};
}

// `out` is null and where the value stays (an entry of a stack, or the root's own): it is
// written in place.

Status Parser::read_tree(Value& out, bool root) {
  // A string that is itself the root gets no arena; nested ones are given it.
  Arena* const tree = root ? nullptr : &arena_;
  const int c = peek_ws();
  switch (c) {
    case -1: return fail(peek_error(std::string(kEofValue)));
    case 'n': ++i_; return ident("ull");
    case 't':
    case 'f': {
      bool value = false;
      if (auto status = read_bool(value); !status) return status;
      out.hold(Value::Kind::Bool, value);
      return {};
    }
    case '"': {
      ++i_;
      auto text = parse_string();
      if (!text) return fail(text.error());
      out.hold_string(*text, tree);
      return {};
    }
    case '[': {
      // The elements wait on a stack shared by every level, so that the array is allocated once
      // at its final size instead of growing element by element.
      const std::size_t mark = elements_.size();
      bool first = true;
      auto status = in_container(']', [&] {
        return each_element(first, [&]() -> Status {
          // A scalar is read in place; a nested container pushes entries of its own, which may
          // move the stack, so it is read aside first.
          if (!opens_container()) return read_tree(elements_.emplace_back(), false);
          Value element;
          if (auto read = read_tree(element, false); !read) return read;
          elements_.push_back(std::move(element));
          return {};
        });
      });
      // The entries in front of mark belong to arrays still open around this one, so only the part
      // behind it is handed over.
      if (status)
        out.hold_entries(Value::Kind::Array, std::span(elements_).subspan(mark), arena_, root);
      // Runs after a failure too, so the shared stack is back at the level the enclosing array
      // left it at.
      elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(mark), elements_.end());
      return status;
    }
    case '{': {
      // Works as the array case does, on a stack of members with their keys.
      const std::size_t mark = members_.size();
      auto status = in_container('}', [&] {
        return each_member([&](std::string_view key) -> Status {
          if (auto colon = parse_colon(); !colon) return colon;
          if (!opens_container()) {
            Member& member = members_.emplace_back();
            // The key has to be held before the value is read: it may lie in scratch_, which a
            // string value would overwrite.
            member.key.hold(key, &arena_);
            return read_tree(member.value, false);
          }
          // A nested object pushes onto members_ as well, so this member is completed aside and
          // added afterwards.
          Member member;
          member.key.hold(key, &arena_);
          if (auto read = read_tree(member.value, false); !read) return read;
          members_.push_back(std::move(member));
          return {};
        });
      });
      if (status)
        out.hold_entries(Value::Kind::Object, std::span(members_).subspan(mark), arena_, root);
      members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(mark), members_.end());
      return status;
    }
    default:
      if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
        return parse_number(out);
      }
      return fail(peek_error(std::string(kExpectedValue)));
  }
}

// The ignored value's brackets are kept on a stack of their own; the nesting limit counts them
// as it counts the brackets of a value that is read.
Status Parser::skip() {
  // One pass of the outer loop reads a scalar or opens a bracket; the inner loop then closes the
  // brackets that end there and finds a comma or the next entry. For {"a":[1]} the two brackets
  // are pushed, the 1 is passed, and the inner loop pops both and returns.
  frames_.clear();
  for (;;) {
    const int c = peek_ws();
    bool opened = false;
    switch (c) {
      case -1: return fail(peek_error(std::string(kEofValue)));
      case 'n':
        ++i_;
        if (auto status = ident("ull"); !status) return status;
        break;
      case 't':
        ++i_;
        if (auto status = ident("rue"); !status) return status;
        break;
      case 'f':
        ++i_;
        if (auto status = ident("alse"); !status) return status;
        break;
      case '"':
        ++i_;
        if (auto status = skip_string(); !status) return status;
        break;
      case '[':
      case '{':
        // The same limit as in enter, without changing the counter: with depth_ at 3 and two
        // brackets open, 2 + 1 >= 3 refuses the third.
        if (static_cast<int>(frames_.size()) + 1 >= depth_)
          return fail(peek_error(std::string(kRecursionLimit)));
        ++i_;
        frames_.push_back(static_cast<unsigned char>(c));
        opened = true;
        break;
      default:
        if (c != '-' && !is_digit(static_cast<unsigned char>(c)))
          return fail(peek_error(std::string(kExpectedValue)));
        if (auto literal = scan_number(true); !literal) return fail(literal.error());
    }
    // A scalar outside brackets is the whole ignored value.
    if (frames_.empty()) return {};
    // Behind a bracket just opened no comma may come; an entry or the closing bracket is due.
    bool accept_comma = !opened;
    for (;;) {
      const int next = peek_ws();
      const unsigned char frame = frames_.back();
      if (next == ',' && accept_comma) {
        ++i_;
        break;
      }
      if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) {
        ++i_;
        frames_.pop_back();
        if (frames_.empty()) return {};
        // The container just closed is a finished entry of the one around it, so a comma may
        // follow now.
        accept_comma = true;
        continue;
      }
      if (next < 0) return fail(peek_error(std::string(frame == '[' ? kEofList : kEofObject)));
      // A finished entry needs a comma or the bracket that matches its own, so [1} ends here. Just
      // after an opening bracket the byte belongs to the first entry, and the loop is left to read
      // it.
      if (accept_comma)
        return fail(peek_error(
            std::string(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd)));
      break;
    }
    // In an object a key and a colon come before the next value. After a comma only a quote will
    // do, so {"a":1,} is refused here for its key.
    if (frames_.back() == '{') {
      const int quote = peek_ws();
      if (quote < 0) return fail(peek_error(std::string(kEofObject)));
      if (quote != '"') return fail(peek_error(std::string(kKeyMustBeString)));
      ++i_;
      if (auto status = skip_string(); !status) return status;
      if (auto status = parse_colon(); !status) return status;
    }
  }
}

// False means that another value or the end of the input comes next, with only whitespace passed,
// so the caller can go on to read the value. An n commits to null: no is an error, not false.
std::expected<bool, Error> Parser::read_null() {
  if (peek_ws() != 'n') return false;
  ++i_;
  if (auto status = ident("ull"); !status) return fail(status.error());
  return true;
}

Status Parser::read_unit() {
  const int c = peek_ws();
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  if (c != 'n') return fail(invalid_type("unit"));
  ++i_;
  return ident("ull");
}

Status Parser::parse_colon() {
  const int c = peek_ws();
  if (c == ':') {
    ++i_;
    return {};
  }
  // A colon is wanted only behind a key, so input that ends here has left an object open.
  if (c < 0) return fail(peek_error(std::string(kEofObject)));
  return fail(peek_error(std::string(kExpectedColon)));
}

// Before each entry of an array or object: the next byte of the entry, or -1 at the closing
// bracket (left unread). Handles the separating comma and what may not stand there.
std::expected<int, Error> Parser::next_entry(bool& first, char close) {
  // The caller keeps first for the whole container: it starts true and is cleared once an entry or
  // a stray byte is announced, and from then on a comma is demanded.
  const bool list = close == ']';
  int c = peek_ws();
  // Tested before the comma, so an empty container and one whose last entry is finished both end
  // here. The bracket is left for end_seq or end_map.
  if (c == close) return -1;
  // In [,1] the comma meets first still true, so it is passed on as if it began an entry, and the
  // element's reader refuses it.
  if (c == ',' && !first) {
    ++i_;
    c = peek_ws();
  } else if (c < 0) {
    return fail(peek_error(std::string(list ? kEofList : kEofObject)));
  } else if (!first) {
    return fail(
        peek_error(std::string(list ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd)));
  }
  first = false;
  // A closing bracket can get this far only behind a comma, as in [1,].
  if (c == close) return fail(peek_error(std::string(kTrailingComma)));
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  return c;
}

// True when an element follows (the cursor is at it), false at the closing bracket.
std::expected<bool, Error> Parser::next_element(bool& first) {
  auto next = next_entry(first, ']');
  if (!next) return fail(next.error());
  return *next >= 0;
}

// True with the key read (the colon is next), false at the closing brace.
std::expected<bool, Error> Parser::next_key(bool& first, std::string_view& key) {
  auto next = next_entry(first, '}');
  if (!next) return fail(next.error());
  if (*next < 0) return false;
  const int c = *next;
  if (c != '"') return fail(peek_error(std::string(kKeyMustBeString)));
  ++i_;
  auto text = parse_string();
  if (!text) return fail(text.error());
  // Copied by its parts, as parse_string wrote it: a copy of the whole would wait for them.
  key = std::string_view(text->data(), text->size());
  return true;
}

// A body may stop short of the bracket, as struct_from_seq does once its fields are filled: for
// two fields, [1,2,3] is refused at the 3 as trailing characters and [1,2,] as a trailing comma.
Status Parser::end_seq() {
  const int c = peek_ws();
  if (c == ']') {
    ++i_;
    return {};
  }
  if (c == ',') {
    ++i_;
    if (peek_ws() == ']') return fail(peek_error(std::string(kTrailingComma)));
    return fail(peek_error(std::string(kTrailingCharacters)));
  }
  if (c < 0) return fail(peek_error(std::string(kEofList)));
  return fail(peek_error(std::string(kTrailingCharacters)));
}

// The object bodies here succeed only at the closing brace, so these errors come up after a body
// that failed, and settle then prefers the body's own error.
Status Parser::end_map() {
  const int c = peek_ws();
  if (c == '}') {
    ++i_;
    return {};
  }
  if (c == ',') return fail(peek_error(std::string(kTrailingComma)));
  if (c < 0) return fail(peek_error(std::string(kEofObject)));
  return fail(peek_error(std::string(kTrailingCharacters)));
}

// Opens the array or object at the cursor, reads its entries with `body` and closes it.
template <class Body>
Status Parser::in_container(char close, Body&& body) {
  // Comes before the bracket is consumed, so that a depth error names the bracket. A refused
  // container runs neither the body nor the closing step.
  if (auto status = enter(); !status) return status;
  ++i_;
  Status entries = body();
  // Paired with enter whether or not the body failed.
  leave();
  return settle(std::move(entries), close == ']' ? end_seq() : end_map());
}

template <class Element>
Status Parser::each_element(bool& first, Element&& element) {
  // The flag belongs to the caller so that tagged_from_seq can take the first element itself and
  // leave the others to this loop. The callback must consume exactly one value, because
  // next_element expects a comma or the bracket after it.
  for (;;) {
    auto more = next_element(first);
    if (!more) return fail(more.error());
    if (!*more) return {};
    if (auto status = element(); !status) return status;
  }
}

template <class Each>
Status Parser::each_member(Each&& member) {
  bool first = true;
  for (;;) {
    std::string_view key;
    auto more = next_key(first, key);
    if (!more) return fail(more.error());
    if (!*more) return {};
    // The callback gets the key with the colon still unread and has to consume the colon and the
    // value. Parsing a string there may overwrite the key, so it must be used or copied first.
    if (auto status = member(key); !status) return status;
  }
}

Status Parser::read_list(FunctionRef<Status(Reader&)> element) {
  const int c = peek_ws();
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  if (c != '[') return fail(invalid_type("a sequence"));
  // One reader serves all the elements, since each call goes on from this parser's cursor.
  Reader reader(*this);
  bool first = true;
  return in_container(']', [&] { return each_element(first, [&] { return element(reader); }); });
}

// An array fills the fields by position and an object by name. Either way the callback gets the
// index into shape.names and reads the value of that field.
Status Parser::read_struct(const StructShape& shape,
                           FunctionRef<Status(std::size_t, Reader&)> field) {
  const int c = peek_ws();
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  if (c == '[') return in_container(']', [&] { return struct_from_seq(shape, field); });
  if (c == '{') return in_container('}', [&] { return struct_from_map(shape, field); });
  return fail(invalid_type(shape.expecting));
}

Status Parser::struct_from_map(const StructShape& shape,
                               FunctionRef<Status(std::size_t, Reader&)> field) {
  Reader reader(*this);
  // One bit for each name, so a shape can have at most 64 of them. With names x and y, an object
  // holding only y sets bit 1 and seen becomes 2; the loop at the end finds bit 0 clear and
  // reports x if it is required.
  std::uint64_t seen = 0;
  auto status = each_member([&](std::string_view key) -> Status {
    const std::size_t index = find_name(shape.names, key);
    if (index == shape.names.size()) {
      if (shape.unknown_keys == UnknownKeys::Refuse)
        return fail(Error(unknown_field(key, shape.names)));
      // A key that may be ignored still has its value checked for form by skip.
      if (auto colon = parse_colon(); !colon) return colon;
      return skip();
    }
    const std::uint64_t bit = std::uint64_t{1} << index;
    // Checked before the callback runs, so a repeated key cannot overwrite the value read first.
    if (seen & bit) return fail(Error(duplicate_field(shape.names[index])));
    seen |= bit;
    if (auto colon = parse_colon(); !colon) return colon;
    return field(index, reader);
  });
  if (!status) return status;
  for (std::size_t i = 0; i < shape.names.size(); ++i) {
    // The presence list runs parallel to names and must be as long.
    if (shape.presence[i] == Presence::Required && !(seen & (std::uint64_t{1} << i)))
      return fail(Error(missing_field(shape.names[i])));
  }
  return {};
}

Status Parser::struct_from_seq(const StructShape& shape,
                               FunctionRef<Status(std::size_t, Reader&)> field) {
  Reader reader(*this);
  bool first = true;
  for (std::size_t i = 0; i < shape.names.size(); ++i) {
    // Can be asked again at the closing bracket: the bracket stays unread and the answer stays
    // false, so each field left over is still checked for a default.
    auto more = next_element(first);
    if (!more) return fail(more.error());
    if (*more) {
      if (auto status = field(i, reader); !status) return status;
    } else if (shape.presence[i] != Presence::Defaulted) {
      // The index is that of the first field that has neither an element nor a default: [1] for
      // three fields without defaults gives length 1.
      return fail(Error(invalid_length(i, with_elements(shape.expecting, shape.names.size()))));
    }
  }
  return {};
}

// A variant name given as a string (the opening quote not yet read).
std::expected<std::size_t, Error> Parser::read_variant_name(
    std::span<const std::string_view> variants) {
  const int c = peek_ws();
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  if (c != '"') return fail(invalid_type("variant identifier"));
  ++i_;
  auto name = parse_string();
  if (!name) return fail(name.error());
  const std::size_t index = find_name(variants, *name);
  // The name has been consumed, so the error is placed behind its closing quote.
  if (index == variants.size()) return fail(error(unknown_variant(*name, variants)));
  return index;
}

Status Parser::read_enum(std::span<const std::string_view> variants,
                         FunctionRef<Status(std::size_t, Variant&)> variant) {
  const int c = peek_ws();
  if (c == '"') {
    auto index = read_variant_name(variants);
    if (!index) return fail(index.error());
    // A bare name carries no data, so the variant gets no reader.
    Variant bare(nullptr, true);
    return variant(*index, bare);
  }
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  if (c != '{') return fail(peek_error(std::string(kExpectedValue)));
  // The wrapping object counts as one nesting level, as in in_container, but close_enum ends it,
  // because no second entry may follow.
  if (auto status = enter(); !status) return status;
  ++i_;
  // The single key names the variant.
  const int key = peek_ws();
  if (key == '}') return fail(peek_error(std::string(kExpectedValue)));
  if (key < 0) return fail(peek_error(std::string(kEofValue)));
  if (key != '"') return fail(peek_error(std::string(kKeyMustBeString)));
  auto index = read_variant_name(variants);
  if (!index) return fail(index.error());
  if (auto status = parse_colon(); !status) return status;
  Reader reader(*this);
  Variant data(&reader, true);
  // The callback has to consume the data completely, since close_enum expects the brace next.
  if (auto status = variant(*index, data); !status) return status;
  leave();
  return close_enum();
}

// After the single entry of a variant object: only its closing brace may follow.
Status Parser::close_enum() {
  const int c = peek_ws();
  if (c == '}') {
    ++i_;
    return {};
  }
  // Uses error, not peek_error, so the place is before the unexpected byte: column 6 for the comma
  // in {"A":1,"B":2}.
  if (c < 0) return fail(error(std::string(kEofObject)));
  return fail(error(std::string(kExpectedValue)));
}

Status Parser::read_tagged(std::string_view expecting, std::string_view tag,
                           std::span<const std::string_view> variants,
                           FunctionRef<Status(std::size_t, Reader&)> variant) {
  const int c = peek_ws();
  if (c < 0) return fail(peek_error(std::string(kEofValue)));
  if (c != '[' && c != '{') return fail(invalid_type(expecting));
  // The tag may come behind other members, so these are held as values until the variant is known.
  // With tag t, {"x":1,"t":"A"} yields the index of A and an object that holds only x.
  std::size_t index = 0;
  Value rest;
  if (c == '{') {
    Value::Object members;
    auto held = in_container('}', [&] { return tagged_from_map(tag, variants, index, members); });
    if (!held) return held;
    rest = Value::object(std::move(members));
  } else {
    Value::Array elements;
    auto held = in_container(']', [&] { return tagged_from_seq(tag, variants, index, elements); });
    if (!held) return held;
    rest = Value::array(std::move(elements));
  }
  // The held value is local to this call, so the callback must be done with it when it returns.
  Reader data(rest, true);
  return variant(index, data);
}

Status Parser::tagged_from_map(std::string_view tag, std::span<const std::string_view> variants,
                               std::size_t& index, Value::Object& rest) {
  bool tagged = false;
  auto status = each_member([&](std::string_view key) -> Status {
    if (key == tag) {
      if (tagged) return fail(Error(duplicate_field(tag)));
      tagged = true;
      if (auto colon = parse_colon(); !colon) return colon;
      auto name = read_variant_name(variants);
      if (!name) return fail(name.error());
      index = *name;
      return {};
    }
    // Members are appended in the order they come, with no check for repeated keys. The key is
    // copied before its value is read, because that may overwrite scratch_.
    Member& member = rest.emplace_back();
    member.key = key;
    if (auto colon = parse_colon(); !colon) return colon;
    return read_any(member.value);
  });
  if (!status) return status;
  // Known only after the last member, since the tag may stand anywhere in the object.
  if (!tagged) return fail(Error(missing_field(tag)));
  return {};
}

Status Parser::tagged_from_seq(std::string_view tag, std::span<const std::string_view> variants,
                               std::size_t& index, Value::Array& rest) {
  // In an array the tag must be the first element. Taking it clears the flag, so the loop below
  // expects a comma before the others: ["A",1,2] leaves 1 and 2 in rest.
  bool first = true;
  auto more = next_element(first);
  if (!more) return fail(more.error());
  if (!*more) return fail(Error(missing_field(tag)));
  auto name = read_variant_name(variants);
  if (!name) return fail(name.error());
  index = *name;
  return each_element(first, [&] { return read_any(rest.emplace_back()); });
}

}  // namespace vorn::json::internal
