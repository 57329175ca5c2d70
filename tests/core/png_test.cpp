#include "core/png.h"

#include <gtest/gtest.h>

namespace vorn::core {
namespace {

TEST(Png, StraightensTheAlphaAndChecksumsAsZlibAndPngDo) {
  // A premultiplied half-transparent pixel above a clear one; the expected bytes come from
  // Python's zlib (crc32, adler32, decompress) over the same picture.
  const std::uint32_t pixels[] = {0x80402010, 0x00000000};
  constexpr char kExpected[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
      "\x00\x02\x08\x06\x00\x00\x00\x99\x81\xb6\x27\x00\x00\x00\x15\x49\x44\x41\x54\x78\x01\x01"
      "\x0a\x00\xf5\xff\x00\x7f\x3f\x1f\x80\x00\x00\x00\x00\x00\x0a\x52\x01\x5e\xc8\xc8\xf2\xd4"
      "\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  EXPECT_EQ(encode_png(1, 2, pixels), std::string(kExpected, sizeof kExpected - 1));
}

}  // namespace
}  // namespace vorn::core
