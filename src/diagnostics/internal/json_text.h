#pragma once

// The small piece of JSON the log needs: writing a string value, and a cursor that reads the
// values of one line. Kept private to the module so it can be swapped for the JSON module.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::diagnostics::internal {

// Appends `text` as a JSON string: quote and backslash escaped, \b \t \n \f \r, other control
// characters as \u00xx (lower-case hex), everything else unchanged;
// bytes that are not valid UTF-8 become U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// Reads JSON values from the front of a text. Every read skips leading whitespace and returns
// nullopt/false on malformed input; the cursor is then unusable.
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

  // Consumes `c` (after whitespace) if it is next.
  bool take(char c);
  // The next non-whitespace character, or '\0' at the end.
  char peek();
  bool at_end();

  std::optional<std::string> read_string();
  // A JSON integer without sign, fraction or exponent that fits 64 bits.
  std::optional<std::uint64_t> read_u64();
  bool read_null();
  // Skips one value of any kind, nested at most kMaxDepth deep.
  bool skip_value();

  static constexpr int kMaxDepth = 128;

 private:
  void skip_whitespace();
  bool skip_value(int depth);
  bool skip_number();
  bool skip_word(std::string_view word);
  std::optional<char32_t> read_hex4();

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace vorn::diagnostics::internal
