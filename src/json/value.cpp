/*
 * Stores JSON values and keys in a few fixed bytes, with longer texts and non-empty arrays and
 * objects in a block: a count followed directly by the characters or entries. `small_` (in a Key,
 * `size_`) is either the length of an inline text or a mark telling who frees the block. Owned
 * blocks free themselves, borrowed ones belong to an arena, and a root frees the arena's chunks
 * for its whole tree. Values built or copied on their own are owning; hold_string and hold_entries
 * can build into an arena instead.
 */
#include "json/value.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include "json/internal/arena.h"

namespace vorn::json {

using internal::Arena;
using internal::Block;
using internal::Chunk;

static_assert(alignof(Member) <= alignof(std::size_t) && alignof(Value) <= alignof(std::size_t),
              "entries follow the block's count without padding");

namespace {

// In front of a root's block: the chunks of its tree.
struct RootHeader {
  // Kept here because the arena gives its chunks up to the root, which must find them again on
  // release.
  Chunk* chunks;
};

// Without a tree the block comes from operator new and its holder must delete it; with one it is
// freed only along with the tree's chunks. The mark set by the caller has to match.
Block* new_block(std::size_t count, std::size_t bytes, Arena* tree) {
  const std::size_t size = sizeof(Block) + bytes;
  return new (tree != nullptr ? tree->allocate(size) : ::operator new(size)) Block{count};
}

Block* text_block(std::string_view text, Arena* tree) {
  Block* held = new_block(text.size(), text.size(), tree);
  std::memcpy(held + 1, text.data(), text.size());
  return held;
}

std::string_view block_text(const Block* held) {
  return {reinterpret_cast<const char*>(held + 1), held->count};
}

}  // namespace

// Copies the entries of a const span, moves those of a mutable one.
template <class T>
Value Value::take(Kind kind, std::span<T> entries) {
  using Entry = std::remove_const_t<T>;
  Value value;
  value.kind_ = kind;
  if (entries.empty()) return value;  // no block: the payload stays null
  Block* held = new_block(entries.size(), entries.size() * sizeof(Entry), nullptr);
  auto* first = reinterpret_cast<Entry*>(held + 1);
  try {
    if constexpr (std::is_const_v<T>)
      std::uninitialized_copy(entries.begin(), entries.end(), first);
    else
      std::uninitialized_move(entries.begin(), entries.end(), first);
  } catch (...) {
    ::operator delete(held);
    // The library has already destroyed the entries it had built, so only the raw block needs
    // freeing.
    throw;
  }
  // Set only once all entries exist. The pointer is copied as bytes because the payload is plain
  // byte storage shared with inline text.
  value.small_ = kOwned;
  std::memcpy(value.bytes_ + kPayload, &held, sizeof held);
  return value;
}

template Value Value::take(Kind, std::span<Value>);
template Value Value::take(Kind, std::span<Member>);

// The entries were read into `tree` (or hold all they have in themselves): they are moved without
// a failure to handle. A root whose tree took no chunks is an ordinary owning value.
template <class T>
void Value::hold_entries(Kind kind, std::span<T> entries, Arena& tree, bool root) {
  if (root && tree.empty()) {
    *this = take(kind, entries);
    return;
  }
  // The old contents go first, since the mark and pointer overwritten below are the only record of
  // how to free them.
  release();
  kind_ = kind;
  small_ = 0;
  Block* held = nullptr;
  if (!entries.empty()) {
    const std::size_t bytes = entries.size() * sizeof(T);
    if (root) {
      // Header and block share one allocation, with the header directly in front, so release_block
      // can step back to it from the block pointer.
      auto* header =
          new (::operator new(sizeof(RootHeader) + sizeof(Block) + bytes)) RootHeader{tree.take()};
      held = new (header + 1) Block{entries.size()};
      small_ = kRoot;
    } else {
      // The block lies in the tree's chunks, so this value must not be used once the root has
      // released them.
      held = new_block(entries.size(), bytes, &tree);
      small_ = kBorrowed;
    }
    std::uninitialized_move(entries.begin(), entries.end(), reinterpret_cast<T*>(held + 1));
  }
  std::memcpy(bytes_ + kPayload, &held, sizeof held);
}

template void Value::hold_entries(Kind, std::span<Value>, Arena&, bool);
template void Value::hold_entries(Kind, std::span<Member>, Arena&, bool);

// A value with a block is rebuilt as an owning one, so a copy taken from inside a tree outlives
// that tree. Mapping the others to Null only steers them to the byte copy; their real kind is
// kept.
Value::Value(const Value& other) {
  switch (other.has_block() ? other.kind_ : Kind::Null) {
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
  // The copy is complete before the old contents are replaced, so a failed copy changes nothing
  // and `other` may be an element of this very value.
  if (this != &other) *this = Value(other);
  return *this;
}

Value Value::string(std::string_view text) {
  Value value;
  value.hold_string(text, nullptr);
  return value;
}

// `text` must not view this value's own characters, because they are released before it is copied.
void Value::hold_string(std::string_view text, Arena* tree) {
  release();
  kind_ = Kind::String;
  if (text.size() <= sizeof bytes_) {
    small_ = static_cast<std::uint8_t>(text.size());
    std::memcpy(bytes_, text.data(), text.size());
    return;
  }
  Block* held = text_block(text, tree);
  small_ = tree != nullptr ? kBorrowed : kOwned;
  std::memcpy(bytes_ + kPayload, &held, sizeof held);
}

Value Value::array(Array elements) { return take(Kind::Array, std::span<Value>(elements)); }

Value Value::object(Object members) { return take(Kind::Object, std::span<Member>(members)); }

std::string_view Value::as_string() const {
  // A length and a mark share one field, so the marks must be larger than sizeof bytes_.
  if (small_ <= sizeof bytes_) return {reinterpret_cast<const char*>(bytes_), small_};
  return block_text(block());
}

// A linear search that returns the first match if a key is repeated. The pointer leads into this
// value and holds only while the value is unchanged.
const Value* Value::find(std::string_view key) const {
  if (kind() != Kind::Object) return nullptr;
  for (const Member& member : as_object()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

// Kinds are compared first, so an Unsigned 1 differs from a Float 1.0. Objects compare member by
// member in order: the same keys in another order are not equal.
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

// Empty arrays and objects have a null payload and count as having no block, so there is nothing
// to free or to copy deeply.
bool Value::has_block() const {
  switch (kind_) {
    case Kind::String: return small_ > sizeof bytes_;
    case Kind::Array:
    case Kind::Object: return block() != nullptr;
    default: return false;
  }
}

// A borrowed block is let go of with its tree. Everything below a root is borrowed, so letting
// go of the chunks is all a root does for its entries.
void Value::release_block() {
  // Kind, mark and payload are left as they were, so the caller must overwrite them or a later
  // release would free the block twice.
  if (!has_block() || small_ == kBorrowed) return;
  Block* held = block();
  if (small_ == kRoot) {
    RootHeader* header = reinterpret_cast<RootHeader*>(held) - 1;
    Arena::release(header->chunks);
    ::operator delete(header);
    return;
  }
  // Entries of an owned block may own blocks themselves, so they are destroyed before the memory
  // goes. A string has only characters and goes straight to the delete.
  if (kind_ == Kind::Array)
    std::destroy_n(std::launder(reinterpret_cast<Value*>(held + 1)), held->count);
  if (kind_ == Kind::Object)
    std::destroy_n(std::launder(reinterpret_cast<Member*>(held + 1)), held->count);
  ::operator delete(held);
}

// Works as Value::hold_string does, with kInline as the limit for text kept in the key itself.
void Key::hold(std::string_view text, Arena* tree) {
  release();
  if (text.size() <= kInline) {
    size_ = static_cast<std::uint8_t>(text.size());
    std::memcpy(bytes_, text.data(), text.size());
    return;
  }
  Block* held = text_block(text, tree);
  size_ = tree != nullptr ? kBorrowed : kOwned;
  std::memcpy(bytes_, &held, sizeof held);
}

Key& Key::operator=(Key&& other) noexcept {
  if (this == &other) return *this;
  release();
  size_ = other.size_;
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  // Both keys now hold the same pointer; size 0 turns the source into an empty inline key, so only
  // this one frees the block.
  other.size_ = 0;
  return *this;
}

std::string_view Key::view() const {
  if (size_ <= kInline) return {reinterpret_cast<const char*>(bytes_), size_};
  return block_text(block());
}

}  // namespace vorn::json
