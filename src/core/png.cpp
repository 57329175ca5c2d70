/*
 * Builds a PNG in memory in three stages: pixels become RGBA rows, the rows go into a zlib stream
 * of stored blocks, and that stream is framed as chunks. The span must hold at least width times
 * height pixels. PNG's own integers are big-endian, but the block lengths inside the deflate
 * stream are little-endian.
 */
#include "core/png.h"

#include <algorithm>

namespace vorn::core {
namespace {

// PNG's CRC-32 and zlib's Adler-32.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char c : bytes) {
    crc ^= c;
    // The subtraction gives all ones when the low bit is set and zero otherwise, applying the
    // polynomial without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t adler32(const std::string& bytes) {
  std::uint32_t a = 1, b = 0;
  for (const unsigned char c : bytes) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data, but not the length.
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  put32(png, crc32(typed));
}

}  // namespace

std::string encode_png(int width, int height, std::span<const std::uint32_t> argb) {
  std::string raw;
  const auto columns = static_cast<std::size_t>(width);
  for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
    // Filter type 0 opens each row: its bytes follow unfiltered.
    raw += '\0';
    for (std::size_t column = 0; column < columns; ++column) {
      const std::uint32_t p = argb[row * columns + column];
      const std::uint32_t alpha = p >> 24;
      auto straight = [&](int shift) {
        const std::uint32_t c = (p >> shift) & 0xFF;
        // A stored 64 at alpha 128 becomes 64 * 255 / 128 = 127. The cap covers a colour larger
        // than its alpha.
        return static_cast<char>(alpha == 0 ? 0 : std::min<std::uint32_t>(255, c * 255 / alpha));
      };
      raw += straight(16);
      raw += straight(8);
      raw += straight(0);
      raw += static_cast<char>(alpha);
    }
  }
  std::string zlib = "\x78\x01";
  // A stored block gives its length in 16 bits, hence at most 65535 bytes.
  for (std::size_t at = 0; at < raw.size(); at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    zlib += static_cast<char>(at + n == raw.size() ? 1 : 0);  // the last block
    zlib += static_cast<char>(n & 0xFF);
    zlib += static_cast<char>(n >> 8);
    zlib += static_cast<char>(~n & 0xFF);
    zlib += static_cast<char>((~n >> 8) & 0xFF);
    zlib += raw.substr(at, n);
  }
  // The checksum is taken over the uncompressed rows, not the blocks.
  put32(zlib, adler32(raw));
  std::string header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, none
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace vorn::core
