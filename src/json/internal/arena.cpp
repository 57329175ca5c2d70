#include "json/internal/arena.h"

#include <algorithm>
#include <new>

namespace vorn::json::internal {
namespace {

// Chunks double from a size that suits a small held value up to one that makes a large
// document a few dozen allocations.
constexpr std::size_t kFirstChunk = 1024;
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

}  // namespace

void Arena::grow(std::size_t bytes) {
  const std::size_t usual =
      chunks_ == nullptr ? kFirstChunk : std::min(2 * chunks_->size, kLargestChunk);
  const std::size_t size = std::max(usual, sizeof(Chunk) + bytes);
  auto* chunk = new (::operator new(size)) Chunk{chunks_, size};
  chunks_ = chunk;
  next_ = reinterpret_cast<unsigned char*>(chunk + 1);
  end_ = reinterpret_cast<unsigned char*>(chunk) + size;
}

Chunk* Arena::take() {
  Chunk* chunks = chunks_;
  chunks_ = nullptr;
  next_ = end_ = nullptr;
  return chunks;
}

void Arena::release(Chunk* chunks) {
  while (chunks != nullptr) {
    Chunk* previous = chunks->previous;
    ::operator delete(chunks);
    chunks = previous;
  }
}

}  // namespace vorn::json::internal
