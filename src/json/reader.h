#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "json/function_ref.h"
#include "json/value.h"

// The strict JSON reader of every configuration document, plan, log line and script reply.
//
// A document is read in one pass from its bytes: read_document(bytes, reader) hands the reader
// a json::Reader positioned at the value, then refuses anything but whitespace after it. Every
// refusal is the first error met, with the exact message and the place where reading stopped.
//
// Records read themselves through a `read_value(json::Reader&, T&)` declared next to the record
// (found by argument-dependent lookup); a field type's read_value must be declared before the
// Record that names the field. A struct is described once by a json::Record:
//
//   json::Status read_value(json::Reader& in, Rotation& out) {
//     static constexpr std::array<std::string_view, 4> kIds{"deg0", "deg90", "deg180", "deg270"};
//     auto index = in.read_unit_variant(kIds);  // "deg90" or {"deg90": null}
//     if (!index) return std::unexpected(index.error());
//     out = static_cast<Rotation>(*index);
//     return {};
//   }
//
//   struct ManualReference {
//     std::uint32_t width = 0;
//     std::uint32_t height = 0;
//     double diagonal_inches = 0;
//     std::optional<AspectRatio> aspect_ratio;  // null or a missing key: unset
//     Rotation rotation = Rotation::Deg0;       // a missing key keeps the initial value
//   };
//
//   constexpr json::Record kManualReference{
//       "struct ManualReference",
//       json::field<&ManualReference::width>("width"),
//       json::field<&ManualReference::height>("height"),
//       json::field<&ManualReference::diagonal_inches>("diagonal_inches"),
//       json::field<&ManualReference::aspect_ratio>("aspect_ratio", json::Presence::Defaulted),
//       json::field<&ManualReference::rotation>("rotation", json::Presence::Defaulted)};
//
//   json::Status read_value(json::Reader& in, ManualReference& out) {
//     return kManualReference.read(in, out);
//   }
//
// The record then reads from an object with its keys in any order or from an array of its
// values, with the unknown-, duplicate- and missing-field errors, the invalid-length error of the
// array form and the invalid-type errors of every field. tests/json/record_test.cpp shows
// choices with data, a "kind"-tagged union and a value tried in several shapes.
//
// Held values. Tagged unions (read_tagged) and values of several possible shapes (read the
// whole value into a json::Value, then try json::Reader{value} once per shape) are read from a
// value held in memory. The same record readers work on it, with the rules of held values: a
// choice that is neither a string nor an object is "string or map" rather than "expected
// value", an array too long is an invalid length rather than trailing characters, and inside a
// tagged union a unit may be {} as well as null. Errors found in a held value have no place of
// their own: they take the place where the enclosing record stops reading.

namespace vorn::json {

namespace internal {
class Parser;
}

class Variant;

// When a field may be absent. Defaulted: an absent key or a value left off the end of the array
// form keeps the field's initial value. DefaultedKey: only an absent key does; the array form
// still needs the value.
enum class Presence : std::uint8_t { Required, Defaulted, DefaultedKey };

// What a record does with a key that is not one of its fields.
enum class UnknownKeys : std::uint8_t { Refuse, Skip };

struct StructShape {
  std::string_view expecting;  // "struct AppConfig", "struct variant MappingRoute::Mirror"
  std::span<const std::string_view> names;
  std::span<const Presence> presence;
  UnknownKeys unknown_keys = UnknownKeys::Refuse;
};

class Reader {
 public:
  // Reads a value held in memory, such as one shape of several tried in turn.
  explicit Reader(const Value& held) : held_(&held) {}

  Status read(bool& out);
  Status read(std::uint8_t& out);
  Status read(std::uint16_t& out);
  Status read(std::uint32_t& out);
  Status read(std::uint64_t& out);
  Status read(std::int32_t& out);
  Status read(std::int64_t& out);
  Status read(double& out);  // any number
  Status read(std::string& out);
  Status read(Value& out);  // the whole value, whatever it is

  // Skips one value of any kind; it must still be well-formed.
  Status skip();
  // true when the value is null (and consumed); false leaves any other value unread.
  std::expected<bool, Error> read_null();
  // A choice without data given as null (or, held, an empty object).
  Status read_unit();
  // An array; `element` reads each element in turn.
  Status read_list(FunctionRef<Status(Reader&)> element);
  // An object (keys in any order) or an array of the fields in declaration order; `field`
  // reads the value of field number `index`. Prefer json::Record.
  Status read_struct(const StructShape& shape,
                     FunctionRef<Status(std::size_t index, Reader& value)> field);
  // A choice: a string naming a variant, or an object with the variant's name as single key and
  // its data as value. `variant` reads the data through the Variant.
  Status read_enum(std::span<const std::string_view> variants,
                   FunctionRef<Status(std::size_t index, Variant& data)> variant);
  // A choice among variants without data; the index of the variant read.
  std::expected<std::size_t, Error> read_unit_variant(std::span<const std::string_view> variants);
  // A union tagged by the key `tag` anywhere in an object (or by the first element of an array).
  // The whole value is held first; `variant` then reads the other keys (or elements) from the
  // held remainder.
  Status read_tagged(std::string_view expecting, std::string_view tag,
                     std::span<const std::string_view> variants,
                     FunctionRef<Status(std::size_t index, Reader& data)> variant);

  // A failure of the record's own, such as a range check made while reading.
  static std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error(std::move(message)));
  }

 private:
  friend class internal::Parser;
  friend class Variant;
  friend Status read_document(std::string_view bytes, FunctionRef<Status(Reader&)> read);
  explicit Reader(internal::Parser& parser) : parser_(&parser) {}
  // The held remainder of a tagged union, where a unit may also be an empty object.
  Reader(const Value& held, bool unit_may_be_empty)
      : held_(&held), unit_may_be_empty_(unit_may_be_empty) {}

  template <class Number>
  Status read_number(Number& out);
  Status read_held_struct(const StructShape& shape,
                          FunctionRef<Status(std::size_t, Reader&)> field);

  internal::Parser* parser_ = nullptr;
  const Value* held_ = nullptr;
  bool unit_may_be_empty_ = false;
};

// The data of a variant read by Reader::read_enum. Read it exactly once, in the form the
// variant has: unit(), value() or fields().
class Variant {
 public:
  Status unit();
  Status value(FunctionRef<Status(Reader&)> read);
  template <class T>
  Status value(T& out) {
    return value([&](Reader& in) -> Status { return read_value(in, out); });
  }
  Status fields(const StructShape& shape, FunctionRef<Status(std::size_t, Reader&)> field);
  template <class Record, class T>
  Status fields(const Record& record, T& out) {
    return fields(record.shape(),
                  [&](std::size_t i, Reader& in) { return record.field(i, in, out); });
  }

 private:
  friend class Reader;
  friend class internal::Parser;
  Variant(Reader* data, bool streaming) : data_(data), streaming_(streaming) {}

  Reader* data_;  // null for a bare variant name
  bool streaming_;
};

// Readers of the built-in field types, found beside every record's own read_value.
template <class T>
requires requires(Reader& in, T& out) { in.read(out); }
Status read_value(Reader& in, T& out) { return in.read(out); }

// null (or, held, a missing value) is unset; anything else is read as T.
template <class T>
Status read_value(Reader& in, std::optional<T>& out) {
  auto null = in.read_null();
  if (!null) return std::unexpected(null.error());
  if (*null) {
    out.reset();
    return {};
  }
  T value{};
  if (auto status = read_value(in, value); !status) return status;
  out = std::move(value);
  return {};
}

template <class T>
Status read_value(Reader& in, std::vector<T>& out) {
  out.clear();
  return in.read_list([&](Reader& element) -> Status {
    T value{};
    if (auto status = read_value(element, value); !status) return status;
    out.push_back(std::move(value));
    return {};
  });
}

// One field of a json::Record: its key, when it may be absent, and how its value is read.
template <class T>
struct Field {
  std::string_view name;
  Presence presence;
  Status (*read)(Reader&, T&);
};

namespace internal {
template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
  using Class = C;
};
}  // namespace internal

// A field stored in `Member` and read by the read_value of its type.
template <auto Member>
constexpr auto field(std::string_view name, Presence presence = Presence::Required) {
  using Class = typename internal::MemberOf<decltype(Member)>::Class;
  return Field<Class>{name, presence,
                      [](Reader& in, Class& out) -> Status { return read_value(in, out.*Member); }};
}

// A field read by a function of the record's own (a check, a default computed from others).
template <class T>
constexpr Field<T> field(std::string_view name, Status (*read)(Reader&, T&),
                         Presence presence = Presence::Required) {
  return Field<T>{name, presence, read};
}

// The description of a struct record: its expectation text and its fields in declaration order.
template <class T, std::size_t N>
class Record {
  static_assert(N <= 64, "a record has at most 64 fields");

 public:
  template <class... Fields>
  constexpr explicit Record(std::string_view expecting, Fields... fields)
      : expecting_(expecting),
        names_{fields.name...},
        presence_{fields.presence...},
        reads_{fields.read...} {}

  // Keys that are not fields are skipped with their values instead of refused.
  constexpr Record skip_unknown_keys() const {
    Record copy = *this;
    copy.unknown_keys_ = UnknownKeys::Skip;
    return copy;
  }

  Status read(Reader& in, T& out) const {
    return in.read_struct(shape(),
                          [&](std::size_t i, Reader& value) { return field(i, value, out); });
  }

  StructShape shape() const { return {expecting_, names_, presence_, unknown_keys_}; }
  Status field(std::size_t index, Reader& in, T& out) const { return reads_[index](in, out); }

 private:
  std::string_view expecting_;
  std::array<std::string_view, N> names_;
  std::array<Presence, N> presence_;
  std::array<Status (*)(Reader&, T&), N> reads_;
  UnknownKeys unknown_keys_ = UnknownKeys::Refuse;
};

template <class T, class... Rest>
Record(std::string_view, Field<T>, Rest...) -> Record<T, 1 + sizeof...(Rest)>;

// Reads a whole document: optional whitespace, one value read by `read`, optional whitespace.
Status read_document(std::string_view bytes, FunctionRef<Status(Reader&)> read);

template <class T>
std::expected<T, Error> read_document(std::string_view bytes) {
  T out{};
  if (auto status = read_document(bytes, [&](Reader& in) { return read_value(in, out); }); !status)
    return std::unexpected(status.error());
  return out;
}

// A whole document as a generic value.
std::expected<Value, Error> parse(std::string_view bytes);

}  // namespace vorn::json
