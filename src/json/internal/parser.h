#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/internal/arena.h"
#include "json/reader.h"

// The streaming half of json::Reader: one cursor over the document's bytes.
namespace vorn::json::internal {

class Parser {
 public:
  explicit Parser(std::string_view text)
      : s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()) {}

  // Skips whitespace; the next byte, or -1 at the end.
  int peek_ws() { return i_ < n_ && s_[i_] > ' ' ? s_[i_] : skip_ws(); }
  // An error at the last byte read.
  Error error(std::string message) const;
  // An error at the byte about to be read.
  Error peek_error(std::string message) const;
  // Gives an error found in a held value the current place.
  Error place(Error error) const;
  // After the document's value: only whitespace may follow.
  Status finish();

  Status read_bool(bool& out);
  // A number (with its class), or the invalid-type error against `expecting`.
  std::expected<Value, Error> read_number(std::string_view expecting);
  Status read_string(std::string& out);
  // A value that owns all it holds.
  Status read_any(Value& out);
  Status skip();
  std::expected<bool, Error> read_null();
  Status read_unit();
  Status read_list(FunctionRef<Status(Reader&)> element);
  Status read_struct(const StructShape& shape, FunctionRef<Status(std::size_t, Reader&)> field);
  Status read_enum(std::span<const std::string_view> variants,
                   FunctionRef<Status(std::size_t, Variant&)> variant);
  Status read_tagged(std::string_view expecting, std::string_view tag,
                     std::span<const std::string_view> variants,
                     FunctionRef<Status(std::size_t, Reader&)> variant);

 private:
  struct NumberLiteral;

  int peek() const { return i_ < n_ ? s_[i_] : -1; }
  int skip_ws();
  bool opens_container() {
    const int c = peek_ws();
    return c == '[' || c == '{';
  }
  Status enter();
  void leave() { ++depth_; }
  Status ident(std::string_view rest);
  // A nested value's blocks come from the arena; the root takes its chunks over.
  Status read_tree(Value& out, bool root);
  bool scan_plain();
  std::expected<std::string_view, Error> parse_string();
  Status parse_escape();
  std::expected<char32_t, Error> hex_escape();
  Status skip_string();
  std::expected<NumberLiteral, Error> scan_number(bool skipping);
  Status parse_number(Value& out);
  std::expected<double, Error> parse_float(std::size_t start) const;
  Error invalid_type(std::string_view expecting);
  Status parse_colon();
  std::expected<int, Error> next_entry(bool& first, char close);
  std::expected<bool, Error> next_element(bool& first);
  std::expected<bool, Error> next_key(bool& first, std::string_view& key);
  Status settle(Status body, Status closing) const;
  // Templates rather than function references, so that reading a tree calls its entries
  // directly: `body()`, `element()`, `member(std::string_view key)` return a Status.
  template <class Body>
  Status in_container(char close, Body&& body);
  template <class Element>
  Status each_element(bool& first, Element&& element);
  template <class Each>
  Status each_member(Each&& member);
  Status end_seq();
  Status end_map();
  std::expected<std::size_t, Error> read_variant_name(std::span<const std::string_view> variants);
  Status struct_from_map(const StructShape& shape, FunctionRef<Status(std::size_t, Reader&)> field);
  Status struct_from_seq(const StructShape& shape, FunctionRef<Status(std::size_t, Reader&)> field);
  Status tagged_from_map(std::string_view tag, std::span<const std::string_view> variants,
                         std::size_t& index, Value::Object& rest);
  Status tagged_from_seq(std::string_view tag, std::span<const std::string_view> variants,
                         std::size_t& index, Value::Array& rest);
  Status close_enum();

  const unsigned char* s_;
  std::size_t n_;
  std::size_t i_ = 0;
  // Opening one more array or object when this reaches 0 is refused: 127 levels are accepted.
  static constexpr int kDepthLimit = 128;
  int depth_ = kDepthLimit;
  std::string scratch_;                // a string with escapes, decoded
  std::vector<unsigned char> frames_;  // brackets open while skipping a value
  // The entries of the arrays and objects open while reading a tree, innermost last.
  std::vector<Value> elements_;
  std::vector<Member> members_;
  Arena arena_;  // the chunks of the tree being read
};

}  // namespace vorn::json::internal
