/*
 * Makes the pixels of a simulated desktop: a generated background, an animated band at its top and
 * windows as filled rectangles. Backgrounds are built once per size and shared under a lock, while
 * draw_desktop() repaints any part of an image from the background and a content. Its result
 * depends on those inputs alone, so a caller can redraw just the areas that changed.
 */
#include "sim/desktop_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace vorn::sim {
namespace {

// Does no bounds check; the loops of make_background() keep x and y inside the image.
void put(Image& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* p = image.row(y) + std::ptrdiff_t{x} * 4;
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = 255;
}

Image make_background(std::int32_t width, std::int32_t height) {
  Image image(width, height);
  std::uint32_t seed = 12345;
  // One fixed-seed sequence feeds the whole image, wrapping at 32 bits. An added, dropped or
  // reordered call changes what is drawn after it.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  // One row of ground, copied down: filled a pixel at a time, the ground would be most of a
  // duplication's start.
  for (int x = 0; x < width; ++x) put(image, x, 0, 246, 246, 244);
  for (int y = 1; y < height; ++y) std::memcpy(image.row(y), image.row(0), image.stride());
  for (int line = 40; line + 18 < height; line += 26) {
    int x = 60 + static_cast<int>(next() % 40);
    // The margin of 400 replaces a check per pixel: a word has at most 10 glyphs of 9 pixels, and
    // strokes reach at most 7 pixels past a glyph's start. Images up to 460 pixels wide get no
    // text, as x starts at 60 or more.
    while (x < width - 400) {
      const int word = 3 + static_cast<int>(next() % 8);
      for (int glyph = 0; glyph < word; ++glyph, x += 9) {
        const int strokes = 1 + static_cast<int>(next() % 3);
        for (int s = 0; s < strokes; ++s) {
          const int sx = x + static_cast<int>(next() % 7);
          const int top = line + static_cast<int>(next() % 6);
          const bool fringed = next() % 3 == 0;
          for (int yy = top; yy < line + 16; ++yy) {
            put(image, sx, yy, 30, 30, 30);
            if (fringed) {
              put(image, sx - 1, yy, 240, 170, 90);
              put(image, sx + 1, yy, 90, 170, 240);
            } else {
              put(image, sx - 1, yy, 150, 150, 150);
            }
          }
        }
      }
      x += 12;
    }
  }
  // The region ends at column 3400 and row 1100, so both sizes count: 3840x1080 stays text only.
  if (width < 3400 || height < 1100) return image;
  // Green depends on the column and blue on the row only, so each is taken once.
  constexpr int kLeft = 2200, kRight = 3400, kTop = 300, kBottom = 1100;
  std::array<double, kRight - kLeft> green{};
  for (int x = kLeft; x < kRight; ++x) green[x - kLeft] = 80 * std::cos(x / 300.0 * 1.3);
  for (int y = kTop; y < kBottom; ++y) {
    const double v = y / 200.0;
    const double blue = 60 * std::sin(v * 2.1);
    for (int x = kLeft; x < kRight; ++x) {
      const double u = x / 300.0;
      // The sums fit a byte without clamping: red stays within 28 to 243, green within 30 to 205
      // and blue within 30 to 165.
      const auto r = static_cast<std::uint8_t>(128 + 100 * std::sin(u + v) + next() % 16);
      const auto g = static_cast<std::uint8_t>(110 + green[x - kLeft] + next() % 16);
      const auto b = static_cast<std::uint8_t>(90 + blue + next() % 16);
      put(image, x, y, r, g, b);
    }
  }
  return image;
}

// The sideways step of the animated band per refresh, in pixels.
constexpr std::int64_t kAnimationStep = 16;

}  // namespace

const Image& desktop_background(std::int32_t width, std::int32_t height) {
  static std::mutex mutex;
  // The map is never destroyed, so references handed out hold until the process ends, even during
  // static destruction.
  static auto* const made =
      new std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<const Image>>;
  std::lock_guard lock(mutex);
  auto& image = (*made)[{width, height}];
  if (!image) image = std::make_unique<const Image>(make_background(width, height));
  return *image;
}

std::int32_t animated_rows(std::int32_t height, std::int32_t animate_percent) {
  // Multiplied in 64 bits and rounded down: 33 percent of 1080 rows is 356.
  const std::int64_t percent = std::clamp(animate_percent, 0, 100);
  return static_cast<std::int32_t>(std::int64_t{height} * percent / 100);
}

bool shows_background(const DesktopContent& content) {
  return content.windows.empty() && content.animate_percent <= 0;
}

void draw_desktop(Image& image, const Image& background, const DesktopContent& content,
                  const Rect& area) {
  const Rect clip{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, image.width),
                  std::min(area.bottom, image.height)};
  // Also keeps an image of zero width away from the modulo below.
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  const std::int32_t band = animated_rows(image.height, content.animate_percent);
  // Taking the remainder first keeps the product small without changing the result. At width 1920,
  // refresh 125 gives 2000 % 1920 = 80.
  const auto shift = static_cast<std::int32_t>(
      static_cast<std::int64_t>(content.refresh % static_cast<std::uint64_t>(image.width)) *
      kAnimationStep % image.width);
  for (std::int32_t y = clip.top; y < clip.bottom; ++y) {
    std::uint8_t* out = image.row(y);
    const std::uint8_t* in = background.row(y);
    if (y >= band || shift == 0) {
      std::memcpy(out + clip.left * 4, in + clip.left * 4, std::size_t(clip.right - clip.left) * 4);
      continue;
    }
    // The band shows the background moved `shift` pixels to the right, wrapping around.
    for (std::int32_t x = clip.left; x < clip.right;) {
      // At width 1920 and shift 80, a full row takes two copies: 80 pixels from column 1840, then
      // 1840 pixels from column 0.
      const std::int32_t from = (x - shift + image.width) % image.width;
      const std::int32_t run = std::min(clip.right - x, image.width - from);
      std::memcpy(out + x * 4, in + from * 4, std::size_t(run) * 4);
      x += run;
    }
  }
  // Painted in list order over the finished background, so a window further to the front covers
  // those behind it.
  for (const DesktopWindow& window : content.windows) {
    const Rect r{std::max(window.rect.left, clip.left), std::max(window.rect.top, clip.top),
                 std::min(window.rect.right, clip.right),
                 std::min(window.rect.bottom, clip.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) continue;
    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(window.colour),
                                   static_cast<std::uint8_t>(window.colour >> 8),
                                   static_cast<std::uint8_t>(window.colour >> 16), 255};
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      std::uint8_t* out = image.row(y) + r.left * 4;
      for (std::int32_t x = r.left; x < r.right; ++x, out += 4) std::memcpy(out, pixel, 4);
    }
  }
}

}  // namespace vorn::sim
