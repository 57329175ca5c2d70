#pragma once

#include <cstddef>

// The memory of one tree being read: the blocks of its nested strings and containers are carved
// from a list of chunks, which the tree's root takes over and lets go of all at once.
namespace vorn::json::internal {

struct Chunk {
  Chunk* previous;
  std::size_t size;  // in bytes, this header included
};

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { release(take()); }

  // Aligned for a count, a pointer and a number.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(end_ - next_) < bytes) grow(bytes);
    void* at = next_;
    next_ += bytes;
    return at;
  }
  bool empty() const { return chunks_ == nullptr; }
  // The chunks, newest first; the arena starts again empty.
  Chunk* take();
  static void release(Chunk* chunks);

 private:
  static constexpr std::size_t kAlign = 8;
  static_assert(alignof(std::size_t) <= kAlign && alignof(void*) <= kAlign &&
                alignof(double) <= kAlign);
  void grow(std::size_t bytes);

  Chunk* chunks_ = nullptr;
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
};

}  // namespace vorn::json::internal
