#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::json {

struct Member;

// One JSON value held in memory. Numbers keep the class the reader gave them: an integer
// literal without a minus sign is Unsigned, one with a minus sign is Signed, and everything else
// (-0, fractions, exponents, integers beyond 64 bits) is Float. Object members keep their order.
class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  Value() = default;  // null
  static Value boolean(bool value);
  static Value unsigned_integer(std::uint64_t value);
  static Value signed_integer(std::int64_t value);
  static Value floating(double value);
  static Value string(std::string value);
  static Value array(Array elements);
  static Value object(Object members);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  // Each accessor requires the matching kind.
  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The first member named `key` of an object; null for a missing key or another kind.
  const Value* find(std::string_view key) const;

  bool operator==(const Value&) const = default;

 private:
  template <class T>
  explicit Value(T value);

  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array,
               Object>
      data_;
};

struct Member {
  std::string key;
  Value value;

  bool operator==(const Member&) const = default;
};

// Defined once Member is complete: making or destroying a Value instantiates
// std::vector<Member>, which standard C++ allows only for a complete element type.
template <class T>
Value::Value(T value) : data_(std::move(value)) {}
inline Value Value::boolean(bool value) { return Value(value); }
inline Value Value::unsigned_integer(std::uint64_t value) { return Value(value); }
inline Value Value::signed_integer(std::int64_t value) { return Value(value); }
inline Value Value::floating(double value) { return Value(value); }
inline Value Value::string(std::string value) { return Value(std::move(value)); }
inline Value Value::array(Array elements) { return Value(std::move(elements)); }
inline Value Value::object(Object members) { return Value(std::move(members)); }

}  // namespace vorn::json
