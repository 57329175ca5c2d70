#pragma once

// What the taskbar meter shows and where: the glyphs and colour for a state word, the layout in
// the taskbar, and the picture in a 32-bit pixel buffer. Portable; meter_picture.cpp.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vorn::win32_taskbar_meter {

// Seven-segment glyphs: bit 0 = a (top) ... bit 6 = g (middle).
using Glyph = std::uint8_t;
inline constexpr std::array<Glyph, 10> kDigitGlyphs{0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                    0x6D, 0x7D, 0x07, 0x7F, 0x6F};
inline constexpr Glyph kGlyphE = 0x79;
inline constexpr Glyph kGlyphR = 0x50;
inline constexpr Glyph kGlyphN = 0x54;
inline constexpr Glyph kGlyphA = 0x77;
inline constexpr Glyph kGlyphDash = 0x40;

// What one drawing shows; two equal drawings of the same size need no new picture.
struct MeterFace {
  std::array<Glyph, 3> glyphs{};
  std::uint32_t colour = 0;  // 0xAARRGGBB
  friend bool operator==(const MeterFace&, const MeterFace&) = default;
};

MeterFace meter_face(std::uint64_t meter_word, bool light_theme);

// A rectangle in the taskbar's client coordinates.
struct MeterRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const MeterRect&, const MeterRect&) = default;
};

// The meter's place left of the notification area, whose left edge is `notify_left`, in a
// taskbar with the client rectangle `client` and `dpi`; none when it does not fit.
std::optional<MeterRect> layout_meter(const MeterRect& client, std::int32_t notify_left,
                                      std::uint32_t dpi);

// The background: alpha 1, so that the whole meter takes clicks while it looks empty.
inline constexpr std::uint32_t kMeterBackground = 0x01000000;

// Draws the face into `pixels` (top-down rows of `width`, each 0xAARRGGBB).
void rasterise_meter(const MeterFace& face, int width, int height, std::span<std::uint32_t> pixels);

}  // namespace vorn::win32_taskbar_meter
