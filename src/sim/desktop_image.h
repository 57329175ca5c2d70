#pragma once

// The images of the simulated desktops and displays: what a monitor shows when nothing is
// presented on it, and the pixels the simulated GPU works on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/machine.h"

namespace vorn::sim {

// Tightly packed 8-bit BGRA pixels.
struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bgra;

  Image() = default;
  Image(std::int32_t w, std::int32_t h)
      : width(w), height(h), bgra(static_cast<std::size_t>(w) * h * 4) {}
  std::ptrdiff_t stride() const { return std::ptrdiff_t{width} * 4; }
  std::uint8_t* row(std::int32_t y) { return bgra.data() + y * stride(); }
  const std::uint8_t* row(std::int32_t y) const { return bgra.data() + y * stride(); }
};

// A desktop-like background, the same for every call of one size: mostly text on a light
// background (rows of glyph-like strokes, a third of them with sub-pixel colour fringes), and,
// on a desktop at least 3400 pixels wide, a photo-like region of smooth colour with fine detail.
// Made once per size and process, and kept.
const Image& desktop_background(std::int32_t width, std::int32_t height);

// A window as the desktop image shows it: a rectangle filled with one colour.
struct DesktopWindow {
  std::uint64_t handle = 0;
  Rect rect;                 // in the monitor's pixels
  std::uint32_t colour = 0;  // 0xRRGGBB
  friend bool operator==(const DesktopWindow&, const DesktopWindow&) = default;
};

// What a monitor's desktop shows at one refresh: the background, its animated band (the top
// `animate_percent` of its rows, the background shifted sideways by a step per refresh) and the
// windows on it, back to front.
struct DesktopContent {
  std::int32_t animate_percent = 0;
  std::uint64_t refresh = 0;           // the refresh count the band is shifted by
  std::vector<DesktopWindow> windows;  // back to front
  friend bool operator==(const DesktopContent&, const DesktopContent&) = default;
};

// The rows of the animated band.
std::int32_t animated_rows(std::int32_t height, std::int32_t animate_percent);

// Whether the content draws the background as it is (no window, no animated band).
bool shows_background(const DesktopContent& content);

// Draws `area` of the desktop into `image` (of the background's size).
void draw_desktop(Image& image, const Image& background, const DesktopContent& content,
                  const Rect& area);

}  // namespace vorn::sim
