#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace vorn::json {

// A refused document: the reader's message and the place where reading stopped. Lines count
// from 1. The column is the number of bytes of that line read so far, so it names the last byte
// read (a byte-order mark at the start is line 1 column 1; an empty document is column 0).
// An error found in a held value has no place (line 0) until the document reader around it
// gives it the place behind that value.
class Error {
 public:
  explicit Error(std::string message, std::uint64_t line = 0, std::uint64_t column = 0)
      : message_(std::move(message)), line_(line), column_(column) {}

  const std::string& message() const { return message_; }
  std::uint64_t line() const { return line_; }
  std::uint64_t column() const { return column_; }
  bool has_position() const { return line_ != 0; }

  // "<message> at line L column C"; the message alone while the error has no place.
  std::string to_display() const;
  // Error("<message>", line: L, column: C)
  std::string to_debug() const;

  bool operator==(const Error&) const = default;

 private:
  std::string message_;
  std::uint64_t line_;
  std::uint64_t column_;
};

using Status = std::expected<void, Error>;

}  // namespace vorn::json
