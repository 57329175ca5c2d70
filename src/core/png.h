#pragma once

// A picture as PNG bytes, for pictures kept for people to look at (the tests' artifacts, the
// simulated shell's layered windows). png.cpp.

#include <cstdint>
#include <span>
#include <string>

namespace vorn::core {

// An 8-bit RGBA PNG of `argb` (top-down rows of `width`, each pixel 0xAARRGGBB with the colour
// premultiplied by alpha, as layered windows and icons take it), the alpha divided out again.
// The deflate stream is stored, not compressed: the pictures are small.
std::string encode_png(int width, int height, std::span<const std::uint32_t> argb);

}  // namespace vorn::core
