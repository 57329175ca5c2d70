#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorn::json::internal {

// How many bytes from `s` on a JSON string holds as they are (anything but a quote, a backslash
// or a control character), read eight at a time; `non_ascii` is set when one of them is not
// ASCII. Reading and writing strings share it: most texts are long runs of such bytes.
inline std::size_t plain_run(const unsigned char* s, std::size_t n, bool& non_ascii) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  // The high bits of the bytes of x below limit (at most 128). Exact up to the first such byte:
  // above it, the borrow may mark others.
  auto below = [](std::uint64_t x, std::uint64_t limit) {
    return (x - kOnes * limit) & ~x & kHigh;
  };
  std::size_t i = 0;
  std::uint64_t seen = 0;
  while (n - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    const std::uint64_t stop =
        below(word, 0x20) | below(word ^ (kOnes * '"'), 1) | below(word ^ (kOnes * '\\'), 1);
    if (stop != 0) {
      const int bits = std::countr_zero(stop) & ~7;  // the first byte to stop at, in bits
      non_ascii |= ((seen | (word & ((std::uint64_t{1} << bits) - 1))) & kHigh) != 0;
      return i + static_cast<std::size_t>(bits / 8);
    }
    seen |= word;
    i += 8;
  }
  non_ascii |= (seen & kHigh) != 0;
  for (; i < n; ++i) {
    const unsigned char c = s[i];
    if (c == '"' || c == '\\' || c < 0x20) break;
    non_ascii |= c >= 0x80;
  }
  return i;
}

}  // namespace vorn::json::internal
