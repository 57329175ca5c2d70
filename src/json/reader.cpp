/*
 * Reads typed values through a Reader that has one of two sources: a parser working through the
 * document's bytes, or a Value held in memory. Calls with a parser are forwarded to it; the rest
 * of each method applies the same rules to the held value. read_document starts the first kind,
 * and read_tagged, read_enum, lists and structs hand callbacks new Readers over parts of a held
 * value. Those Readers carry along whether {} counts as a unit. The first failed Status ends the
 * read and travels back through the callbacks, and read_document gives it its place.
 */
#include "json/reader.h"

#include <algorithm>
#include <limits>

#include "json/internal/messages.h"
#include "json/internal/parser.h"

namespace vorn::json {
namespace {

using internal::found;

std::unexpected<Error> refuse(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

// A name that is not in the list gives names.size(), so callers must compare with that before
// using the result as an index.
std::size_t find_name(std::span<const std::string_view> names, std::string_view key) {
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), key) - names.begin());
}

// An integer field accepts only integer literals within its range.
template <class Int>
Status integer_from(const Value& number, Int& out, std::string_view expecting) {
  using Limits = std::numeric_limits<Int>;
  // The value is stored only after its range check, so a refused number leaves `out` as it was.
  // For a u8 field, 255 is stored and 300 is refused as an invalid value; 1.5 is a Float and is
  // refused as an invalid type.
  switch (number.kind()) {
    case Value::Kind::Unsigned:
      if (number.as_unsigned() > static_cast<std::uint64_t>(Limits::max()))
        return refuse(
            internal::invalid_value(internal::found_unsigned(number.as_unsigned()), expecting));
      out = static_cast<Int>(number.as_unsigned());
      return {};
    case Value::Kind::Signed:
      // For an unsigned field this branch is not compiled, so a Signed number goes straight to the
      // refusal below.
      if constexpr (Limits::is_signed) {
        if (number.as_signed() >= Limits::min()) {
          out = static_cast<Int>(number.as_signed());
          return {};
        }
      }
      return refuse(internal::invalid_value(internal::found_signed(number.as_signed()), expecting));
    default: return refuse(internal::invalid_type(found(number), expecting));
  }
}

// Integers are accepted as well and converted, which rounds those a double cannot hold:
// 9007199254740993 becomes 9007199254740992.
Status float_from(const Value& number, double& out) {
  switch (number.kind()) {
    case Value::Kind::Unsigned: out = static_cast<double>(number.as_unsigned()); return {};
    case Value::Kind::Signed: out = static_cast<double>(number.as_signed()); return {};
    case Value::Kind::Float: out = number.as_float(); return {};
    default: return refuse(internal::invalid_type(found(number), "f64"));
  }
}

// The names go into the error texts. The chain has no fallback, so a new number type passed to
// read_number needs a line here too.
template <class Number>
constexpr std::string_view number_name() {
  if constexpr (std::is_same_v<Number, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<Number, std::uint16_t>) return "u16";
  if constexpr (std::is_same_v<Number, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<Number, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<Number, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<Number, std::int64_t>) return "i64";
  if constexpr (std::is_same_v<Number, double>) return "f64";
}

template <class Number>
Status number_from(const Value& value, Number& out) {
  if constexpr (std::is_same_v<Number, double>)
    return float_from(value, out);
  else
    return integer_from(value, out, number_name<Number>());
}

// Turns a held string into its position in `variants`. It serves both a bare choice in read_enum
// and the tag in read_tagged, so both refuse an unknown name with the same text.
std::expected<std::size_t, Error> held_variant_name(const Value& name,
                                                    std::span<const std::string_view> variants) {
  if (name.kind() != Value::Kind::String)
    return refuse(internal::invalid_type(found(name), "variant identifier"));
  const std::size_t index = find_name(variants, name.as_string());
  if (index == variants.size())
    return refuse(internal::unknown_variant(name.as_string(), variants));
  return index;
}

bool is_empty_object(const Value& value) {
  return value.kind() == Value::Kind::Object && value.as_object().empty();
}

}  // namespace

// A held struct: an object by its keys, or an array by position.
Status Reader::read_held_struct(const StructShape& shape,
                                FunctionRef<Status(std::size_t, Reader&)> field) {
  const Value& value = *held_;
  if (value.kind() == Value::Kind::Object) {
    // Bit i is set once field i has been met: after fields 0 and 2, `seen` is 0b101. One 64-bit
    // word is why a shape can have no more than 64 names; Record asserts this, but a StructShape
    // built by hand has to keep to it.
    std::uint64_t seen = 0;
    for (const Member& member : value.as_object()) {
      const std::size_t index = find_name(shape.names, member.key);
      if (index == shape.names.size()) {
        // The unknown member's value is already in memory, so there is nothing to read past.
        if (shape.unknown_keys == UnknownKeys::Skip) continue;
        return refuse(internal::unknown_field(member.key, shape.names));
      }
      const std::uint64_t bit = std::uint64_t{1} << index;
      if (seen & bit) return refuse(internal::duplicate_field(shape.names[index]));
      seen |= bit;
      // The flag is passed on, so {} keeps counting as a unit at deeper levels inside a tagged
      // union.
      Reader reader(member.value, unit_may_be_empty_);
      if (auto status = field(index, reader); !status) return status;
    }
    // Runs after the whole object, since keys come in any order. Only Required fields are refused;
    // for the other two kinds `field` was simply not called, which leaves the initial value in
    // place.
    for (std::size_t i = 0; i < shape.names.size(); ++i) {
      if (shape.presence[i] == Presence::Required && !(seen & (std::uint64_t{1} << i)))
        return refuse(internal::missing_field(shape.names[i]));
    }
    return {};
  }
  if (value.kind() == Value::Kind::Array) {
    const std::span<const Value> elements = value.as_array();
    std::size_t used = 0;
    for (std::size_t i = 0; i < shape.names.size(); ++i) {
      // Elements are matched to fields by position, so a value can be left off only at the end.
      if (used < elements.size()) {
        Reader reader(elements[used++], unit_may_be_empty_);
        if (auto status = field(i, reader); !status) return status;
      } else if (shape.presence[i] != Presence::Defaulted) {
        // DefaultedKey is refused here although the object form lets it be absent. With fields
        // Required, Required, Defaulted, the array [1] fails at i = 1 and reports length 1, while
        // [1, 2] passes and the third field keeps its initial value.
        return refuse(internal::invalid_length(
            i, internal::with_elements(shape.expecting, shape.names.size())));
      }
    }
    // Past the loop with elements left over, `used` equals the number of fields. Three elements
    // for two fields report length 3 against 2 expected.
    if (used < elements.size())
      return refuse(
          internal::invalid_length(elements.size(), internal::elements_in_sequence(used)));
    return {};
  }
  return refuse(internal::invalid_type(found(value), shape.expecting));
}

// Both sources end in number_from, so a number from the document's bytes meets the same range
// checks as a held one.
template <class Number>
Status Reader::read_number(Number& out) {
  if (!parser_) return number_from(*held_, out);
  auto number = parser_->read_number(number_name<Number>());
  if (!number) return std::unexpected(number.error());
  // A refusal from number_from knows nothing of the document, so the parser adds the place while
  // it still stands at this number.
  if (auto status = number_from(*number, out); !status)
    return std::unexpected(parser_->place(status.error()));
  return {};
}

Status Reader::read(bool& out) {
  if (parser_) return parser_->read_bool(out);
  if (held_->kind() != Value::Kind::Bool)
    return refuse(internal::invalid_type(found(*held_), "a boolean"));
  out = held_->as_bool();
  return {};
}

Status Reader::read(std::uint8_t& out) { return read_number(out); }
Status Reader::read(std::uint16_t& out) { return read_number(out); }
Status Reader::read(std::uint32_t& out) { return read_number(out); }
Status Reader::read(std::uint64_t& out) { return read_number(out); }
Status Reader::read(std::int32_t& out) { return read_number(out); }
Status Reader::read(std::int64_t& out) { return read_number(out); }
Status Reader::read(double& out) { return read_number(out); }

Status Reader::read(std::string& out) {
  if (parser_) return parser_->read_string(out);
  if (held_->kind() != Value::Kind::String)
    return refuse(internal::invalid_type(found(*held_), "a string"));
  out = held_->as_string();
  return {};
}

Status Reader::read(Value& out) {
  if (parser_) return parser_->read_any(out);
  // Copies the held value, so `out` does not depend on the lifetime of the one being read.
  out = *held_;
  return {};
}

// A held value is already a complete Value, so there is nothing left to check or to move past.
Status Reader::skip() {
  if (parser_) return parser_->skip();
  return {};
}

// A held value is not used up by reading, so after false the same Reader can go on to read it as
// another type, as the std::optional reader does.
std::expected<bool, Error> Reader::read_null() {
  if (parser_) return parser_->read_null();
  return held_->is_null();
}

Status Reader::read_unit() {
  if (parser_) return parser_->read_unit();
  // {} passes only inside a tagged union, where taking out the tag may leave an object with no
  // members.
  if (held_->is_null() || (unit_may_be_empty_ && is_empty_object(*held_))) return {};
  return refuse(internal::invalid_type(found(*held_), "unit"));
}

Status Reader::read_list(FunctionRef<Status(Reader&)> element) {
  if (parser_) return parser_->read_list(element);
  if (held_->kind() != Value::Kind::Array)
    return refuse(internal::invalid_type(found(*held_), "a sequence"));
  // Elements get a Reader of their own, which lives only for the one callback call. The first
  // failure stops the loop, and elements read before it stay wherever the callback put them.
  for (const Value& value : held_->as_array()) {
    Reader reader(value, unit_may_be_empty_);
    if (auto status = element(reader); !status) return status;
  }
  return {};
}

Status Reader::read_struct(const StructShape& shape,
                           FunctionRef<Status(std::size_t index, Reader& value)> field) {
  if (parser_) return parser_->read_struct(shape, field);
  return read_held_struct(shape, field);
}

Status Reader::read_enum(std::span<const std::string_view> variants,
                         FunctionRef<Status(std::size_t index, Variant& data)> variant) {
  if (parser_) return parser_->read_enum(variants, variant);
  if (held_->kind() == Value::Kind::Object) {
    // Both {} and an object with two keys are refused here, before any name is looked up, which
    // also makes front() valid below.
    if (held_->as_object().size() != 1)
      return refuse(internal::invalid_value(internal::kFoundMap, "map with a single key"));
    const Member& member = held_->as_object().front();
    const std::size_t index = find_name(variants, member.key);
    if (index == variants.size()) return refuse(internal::unknown_variant(member.key, variants));
    Reader reader(member.value, unit_may_be_empty_);
    // The Variant points at the local Reader, so the callback must not keep it. `false` marks the
    // data as held, which makes Variant::fields check its kind first.
    Variant data(&reader, false);
    return variant(index, data);
  }
  if (held_->kind() != Value::Kind::String)
    return refuse(internal::invalid_type(found(*held_), "string or map"));
  auto index = held_variant_name(*held_, variants);
  if (!index) return std::unexpected(index.error());
  // The null pointer tells the Variant that no data came with the name: unit() then succeeds,
  // while value() and fields() refuse.
  Variant bare(nullptr, false);
  return variant(*index, bare);
}

std::expected<std::size_t, Error> Reader::read_unit_variant(
    std::span<const std::string_view> variants) {
  std::size_t chosen = 0;
  // The callback notes the index before the data is checked, but it is returned only if unit()
  // succeeds. Both "deg90" and {"deg90": null} give the index of deg90; {"deg90": 5} is refused.
  auto status = read_enum(variants, [&](std::size_t index, Variant& data) -> Status {
    chosen = index;
    return data.unit();
  });
  if (!status) return std::unexpected(status.error());
  return chosen;
}

Status Reader::read_tagged(std::string_view expecting, std::string_view tag,
                           std::span<const std::string_view> variants,
                           FunctionRef<Status(std::size_t index, Reader& data)> variant) {
  if (parser_) return parser_->read_tagged(expecting, tag, variants, variant);
  std::size_t index = 0;
  // Owns what is left without the tag. The Reader passed to `variant` points into it, so nothing
  // read from there by reference may outlive this call.
  Value rest;
  if (held_->kind() == Value::Kind::Object) {
    Value::Object members;
    bool tagged = false;
    // The loop goes on after the tag is found, both to collect the other members in their order
    // and to refuse a second tag.
    for (const Member& member : held_->as_object()) {
      if (member.key != tag) {
        members.push_back(member);
        continue;
      }
      if (tagged) return refuse(internal::duplicate_field(tag));
      tagged = true;
      auto name = held_variant_name(member.value, variants);
      if (!name) return std::unexpected(name.error());
      index = *name;
    }
    if (!tagged) return refuse(internal::missing_field(tag));
    rest = Value::object(std::move(members));
  } else if (held_->kind() == Value::Kind::Array) {
    const std::span<const Value> elements = held_->as_array();
    if (elements.empty()) return refuse(internal::missing_field(tag));
    auto name = held_variant_name(elements.front(), variants);
    if (!name) return std::unexpected(name.error());
    index = *name;
    // The first element is the tag and the rest move up one position: ["circle", 5] leaves [5], so
    // the variant's first field reads 5.
    rest = Value::array(Value::Array(elements.begin() + 1, elements.end()));
  } else {
    return refuse(internal::invalid_type(found(*held_), expecting));
  }
  // `true` lets a variant without data accept the {} that remains of an object holding just the
  // tag.
  Reader data(rest, true);
  return variant(index, data);
}

Status Variant::unit() {
  if (!data_) return {};
  return data_->read_unit();
}

Status Variant::value(FunctionRef<Status(Reader&)> read) {
  if (!data_) return refuse(internal::invalid_type(internal::kFoundUnitVariant, "newtype variant"));
  return read(*data_);
}

Status Variant::fields(const StructShape& shape, FunctionRef<Status(std::size_t, Reader&)> field) {
  if (!data_) return refuse(internal::invalid_type(internal::kFoundUnitVariant, "struct variant"));
  // Without this check read_held_struct would refuse the same data, but with the shape's own
  // expectation in the message.
  if (!streaming_) {
    // Held data that is neither an object nor an array is refused against the bare expectation.
    const Value& held = *data_->held_;
    if (held.kind() != Value::Kind::Object && held.kind() != Value::Kind::Array)
      return refuse(internal::invalid_type(found(held), "struct variant"));
  }
  return data_->read_struct(shape, field);
}

Status read_document(std::string_view bytes, FunctionRef<Status(Reader&)> read) {
  internal::Parser parser(bytes);
  Reader reader(parser);
  // Errors from record callbacks or held values carry no place, so they get the parser's here.
  // finish() runs only after a successful read, so trailing bytes cannot hide an earlier error.
  if (auto status = read(reader); !status) return std::unexpected(parser.place(status.error()));
  return parser.finish();
}

// The lambda picks the Value overload of read, which takes a value of any kind.
std::expected<Value, Error> parse(std::string_view bytes) {
  Value value;
  if (auto status = read_document(bytes, [&](Reader& in) { return in.read(value); }); !status)
    return std::unexpected(status.error());
  return value;
}

}  // namespace vorn::json
