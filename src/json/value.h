#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::json {

namespace internal {
class Arena;
class Parser;
// What a long string or a container points at: the count, then the bytes or entries.
struct Block {
  std::size_t count;
};
}  // namespace internal

struct Member;

// One JSON value held in memory. Numbers keep the class the reader gave them: an integer
// literal without a minus sign is Unsigned, one with a minus sign is Signed, and everything else
// (-0, fractions, exponents, integers beyond 64 bits) is Float. Object members keep their order.
//
// A value is 16 bytes and owns what it holds: a string of up to 14 bytes is held in the value
// itself, a longer one and the entries of an array or object in one block of exactly their size.
// Copies are deep; a move leaves the source null. A tree that was read keeps the blocks of its
// nested values in chunks that its root lets go of at once; those nested values are only ever
// reached through the root's const views, so none of them can outlive it or be moved out.
class alignas(8) Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  // The containers an array or object is built from; the value keeps their entries, not them.
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  Value() = default;  // null
  Value(const Value& other);
  Value(Value&& other) noexcept : kind_(other.kind_), small_(other.small_) {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.kind_ = Kind::Null;
  }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    release();
    kind_ = other.kind_;
    small_ = other.small_;
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.kind_ = Kind::Null;
    return *this;
  }
  ~Value() { release(); }

  static Value boolean(bool value);
  static Value unsigned_integer(std::uint64_t value);
  static Value signed_integer(std::int64_t value);
  static Value floating(double value);
  static Value string(std::string_view text);
  static Value array(Array elements);
  static Value object(Object members);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }

  // Each accessor requires the matching kind.
  bool as_bool() const { return load<bool>(); }
  std::uint64_t as_unsigned() const { return load<std::uint64_t>(); }
  std::int64_t as_signed() const { return load<std::int64_t>(); }
  double as_float() const { return load<double>(); }
  std::string_view as_string() const;
  std::span<const Value> as_array() const { return entries<Value>(); }
  std::span<const Member> as_object() const { return entries<Member>(); }

  // The first member named `key` of an object; null for a missing key or another kind.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class internal::Parser;

  using Block = internal::Block;
  // Where the block of a long string or a container comes from (small_; a container with no
  // entries has none).
  static constexpr std::uint8_t kOwned = 0xFF;     // the heap, let go of by this value
  static constexpr std::uint8_t kBorrowed = 0xFE;  // the arena of the tree this value is in
  static constexpr std::uint8_t kRoot = 0xFD;      // the heap, after the chunks of its tree
  static constexpr std::size_t kPayload = 6;       // the payload's offset in bytes_: 8 in the value

  template <class T>
  T load() const {
    T value;
    std::memcpy(&value, bytes_ + kPayload, sizeof value);
    return value;
  }
  template <class T>
  static Value holding(Kind kind, T payload) {
    Value value;
    value.hold(kind, payload);
    return value;
  }
  // The parser writes the values it reads where they stay: a value built aside and moved would
  // be read back whole right after it was written in parts, which stalls.
  template <class T>
  void hold(Kind kind, T payload) {
    release();
    kind_ = kind;
    small_ = 0;
    std::memcpy(bytes_ + kPayload, &payload, sizeof payload);
  }
  void hold_string(std::string_view text, internal::Arena* tree);
  Block* block() const { return load<Block*>(); }
  template <class T>
  std::span<const T> entries() const;
  // An array or object of `entries`, copied or moved into a block of its own.
  template <class T>
  static Value take(Kind kind, std::span<T> entries);
  // For the parser, whose stacks hand over entries that are nested in `tree`: a value nested in
  // the tree, or its root, which takes the tree's chunks over.
  template <class T>
  void hold_entries(Kind kind, std::span<T> entries, internal::Arena& tree, bool root);
  bool has_block() const;
  // Only strings and containers may hold a block.
  void release() {
    if (kind_ >= Kind::String) release_block();
  }
  void release_block();

  Kind kind_ = Kind::Null;
  std::uint8_t small_ = 0;        // a string's length held inline, or where its block comes from
  unsigned char bytes_[14] = {};  // an inline string, or the payload at kPayload
};
static_assert(sizeof(Value) == 16);

// An object member's name: 16 bytes, up to 15 of them held in the key itself (most names are
// that short), a longer one in a block like a long string value's.
class Key {
 public:
  Key() = default;
  Key(std::string_view text) { hold(text, nullptr); }     // NOLINT(google-explicit-constructor)
  Key(const char* text) : Key(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
  Key(const std::string& text) : Key(std::string_view(text)) {}  // NOLINT
  Key(const Key& other) : Key(other.view()) {}
  Key(Key&& other) noexcept : size_(other.size_) {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.size_ = 0;
  }
  Key& operator=(const Key& other) {
    if (this != &other) *this = Key(other);
    return *this;
  }
  Key& operator=(Key&& other) noexcept;
  ~Key() { release(); }

  std::string_view view() const;
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  friend bool operator==(const Key& a, std::string_view b) { return a.view() == b; }

 private:
  friend class internal::Parser;

  static constexpr std::uint8_t kInline = 15;
  static constexpr std::uint8_t kOwned = 0xFF;
  static constexpr std::uint8_t kBorrowed = 0xFE;

  // Takes `text`, into `tree` when it is nested in one, or on the heap. Written in place by the
  // parser, as a value is.
  void hold(std::string_view text, internal::Arena* tree);
  internal::Block* block() const {
    internal::Block* held;
    std::memcpy(&held, bytes_, sizeof held);
    return held;
  }
  void release() {
    if (size_ == kOwned) ::operator delete(block());
  }

  std::uint8_t size_ = 0;              // the name's length held inline, or where its block is
  unsigned char bytes_[kInline] = {};  // the name, or a pointer to its block
};
static_assert(sizeof(Key) == 16);

struct Member {
  Key key;
  Value value;

  bool operator==(const Member&) const = default;
};
static_assert(sizeof(Member) == 32);

inline Value Value::boolean(bool value) { return holding(Kind::Bool, value); }
inline Value Value::unsigned_integer(std::uint64_t value) { return holding(Kind::Unsigned, value); }
inline Value Value::signed_integer(std::int64_t value) { return holding(Kind::Signed, value); }
inline Value Value::floating(double value) { return holding(Kind::Float, value); }

template <class T>
std::span<const T> Value::entries() const {
  const Block* held = block();
  if (held == nullptr) return {};
  return {std::launder(reinterpret_cast<const T*>(held + 1)), held->count};
}

}  // namespace vorn::json
