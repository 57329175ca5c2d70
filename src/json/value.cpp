#include "json/value.h"

#include <algorithm>
#include <memory>
#include <type_traits>

namespace vorn::json {

static_assert(alignof(Member) <= alignof(std::size_t) && alignof(Value) <= alignof(std::size_t),
              "entries follow the block's count without padding");

// Copies the entries of a const span, moves those of a mutable one.
template <class T>
Value Value::take(Kind kind, std::span<T> entries) {
  using Entry = std::remove_const_t<T>;
  Value value;
  value.kind_ = kind;
  if (entries.empty()) return value;  // no block: the payload stays null
  Block* held =
      new (::operator new(sizeof(Block) + entries.size() * sizeof(Entry))) Block{entries.size()};
  auto* first = reinterpret_cast<Entry*>(held + 1);
  try {
    if constexpr (std::is_const_v<T>)
      std::uninitialized_copy(entries.begin(), entries.end(), first);
    else
      std::uninitialized_move(entries.begin(), entries.end(), first);
  } catch (...) {
    ::operator delete(held);
    throw;
  }
  std::memcpy(value.bytes_ + kPayload, &held, sizeof held);
  return value;
}

template Value Value::take(Kind, std::span<Value>);
template Value Value::take(Kind, std::span<Member>);

Value::Value(const Value& other) {
  switch (other.owns_block() ? other.kind_ : Kind::Null) {
    case Kind::String: *this = string(other.as_string()); return;
    case Kind::Array: *this = take(Kind::Array, other.as_array()); return;
    case Kind::Object: *this = take(Kind::Object, other.as_object()); return;
    default:
      kind_ = other.kind_;
      small_ = other.small_;
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

Value Value::string(std::string_view text) {
  Value value;
  value.kind_ = Kind::String;
  if (text.size() <= sizeof value.bytes_) {
    value.small_ = static_cast<std::uint8_t>(text.size());
    std::memcpy(value.bytes_, text.data(), text.size());
    return value;
  }
  Block* held = new (::operator new(sizeof(Block) + text.size())) Block{text.size()};
  std::memcpy(held + 1, text.data(), text.size());
  value.small_ = kOnHeap;
  std::memcpy(value.bytes_ + kPayload, &held, sizeof held);
  return value;
}

Value Value::array(Array elements) { return take(Kind::Array, std::span<Value>(elements)); }

Value Value::object(Object members) { return take(Kind::Object, std::span<Member>(members)); }

std::string_view Value::as_string() const {
  if (small_ != kOnHeap) return {reinterpret_cast<const char*>(bytes_), small_};
  const Block* held = block();
  return {reinterpret_cast<const char*>(held + 1), held->count};
}

const Value* Value::find(std::string_view key) const {
  if (kind() != Kind::Object) return nullptr;
  for (const Member& member : as_object()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return a.as_bool() == b.as_bool();
    case Value::Kind::Unsigned: return a.as_unsigned() == b.as_unsigned();
    case Value::Kind::Signed: return a.as_signed() == b.as_signed();
    case Value::Kind::Float: return a.as_float() == b.as_float();
    case Value::Kind::String: return a.as_string() == b.as_string();
    case Value::Kind::Array: return std::ranges::equal(a.as_array(), b.as_array());
    case Value::Kind::Object: return std::ranges::equal(a.as_object(), b.as_object());
  }
  return false;
}

bool Value::owns_block() const {
  switch (kind_) {
    case Kind::String: return small_ == kOnHeap;
    case Kind::Array:
    case Kind::Object: return block() != nullptr;
    default: return false;
  }
}

void Value::release_block() {
  if (!owns_block()) return;
  Block* held = block();
  if (kind_ == Kind::Array)
    std::destroy_n(std::launder(reinterpret_cast<Value*>(held + 1)), held->count);
  if (kind_ == Kind::Object)
    std::destroy_n(std::launder(reinterpret_cast<Member*>(held + 1)), held->count);
  ::operator delete(held);
}

}  // namespace vorn::json
