/*
 * Turns the meter's state word into three seven-segment glyphs and a colour, finds the meter's
 * rectangle beside the notification area, and draws the glyphs into a pixel buffer. Layout and
 * drawing share one set of design units: layout_meter scales the design width to the taskbar, and
 * rasterise_meter recovers the scale from the width it is given.
 */
#include "win32_taskbar_meter/meter_picture.h"

#include <algorithm>
#include <cmath>

namespace vorn::win32_taskbar_meter {
namespace {

// The flags lie above the low 32 bits, which hold the rate as a signed number.
constexpr std::uint64_t kRateAvailableBit = std::uint64_t{1} << 32;
constexpr std::uint64_t kMappingRunningBit = std::uint64_t{1} << 40;
constexpr std::uint64_t kErrorBit = std::uint64_t{1} << 48;
constexpr std::uint64_t kStreamOnlyBit = std::uint64_t{1} << 56;

// The width is three 14-unit digit cells with 4 units before, between and after them: 3 * 14 + 4 *
// 4 = 58.
constexpr double kDesignWidth = 58;
constexpr double kDesignHeight = 24;
constexpr double kDesignGap = 4;
constexpr double kDesignTaskbarHeight = 36;

struct Segment {
  int x, y, width, height;
};
// a, b, c, d, e, f, g in design units within one digit cell.
constexpr std::array<Segment, 7> kSegments{{{2, 0, 10, 2},
                                            {12, 2, 2, 9},
                                            {12, 13, 2, 9},
                                            {2, 22, 10, 2},
                                            {0, 13, 2, 9},
                                            {0, 2, 2, 9},
                                            {2, 11, 10, 2}}};

// The clamp keeps segment edges inside the picture, so rounding cannot make a fill run past a row
// or the last line.
int rounded(double value, int low, int high) {
  return std::clamp(static_cast<int>(std::round(value)), low, high);
}

}  // namespace

// The order of the checks is the priority: an error hides everything else, then stream-only, and
// digits appear only when a rate is available and the mapping runs.
MeterFace meter_face(std::uint64_t meter_word, bool light_theme) {
  const std::uint32_t normal = light_theme ? 0xFF343236 : 0xFFCACACA;
  if ((meter_word & kErrorBit) != 0)
    return {{kGlyphE, kGlyphR, kGlyphR}, light_theme ? 0xFFBA1A1Au : 0xFFFFB4ABu};
  if ((meter_word & kStreamOnlyBit) != 0) return {{kGlyphN, kGlyphA, kGlyphN}, normal};
  if ((meter_word & kRateAvailableBit) == 0 || (meter_word & kMappingRunningBit) == 0)
    return {{kGlyphDash, kGlyphDash, kGlyphDash}, normal};
  // A rate of 1250 shows as 999 and a negative one as 000. The clamp also keeps the glyph indexes
  // below within 0 to 9; 60 gives the digits 0, 6, 0.
  const int rate = std::clamp(
      static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(meter_word))), 0, 999);
  return {{kDigitGlyphs[rate / 100], kDigitGlyphs[rate / 10 % 10], kDigitGlyphs[rate % 10]},
          normal};
}

std::optional<MeterRect> layout_meter(const MeterRect& client, std::int32_t notify_left,
                                      std::uint32_t dpi) {
  const std::int32_t height = client.bottom - client.top;
  if (height <= 0) return std::nullopt;
  const double dpi_scale = std::max(dpi, 96u) / 96.0;
  // The smaller scale wins, so a low taskbar shrinks the meter. At 144 dpi and a height of 48, 1.5
  // yields to 48 / 36 = 1.33, giving a width of 77 and a gap of 5.
  const double scale = std::fmin(dpi_scale, height / kDesignTaskbarHeight);
  const auto width = static_cast<std::int32_t>(std::round(kDesignWidth * scale));
  const auto gap = static_cast<std::int32_t>(std::round(kDesignGap * scale));
  const MeterRect meter{notify_left - gap - width, client.top, notify_left - gap, client.bottom};
  if (width <= 0 || meter.left < client.left || notify_left > client.right) return std::nullopt;
  return meter;
}

// `pixels` must hold at least width * height entries: the rows are written without a check against
// the span's size.
void rasterise_meter(const MeterFace& face, int width, int height,
                     std::span<std::uint32_t> pixels) {
  std::fill(pixels.begin(), pixels.end(), kMeterBackground);
  const double scale = width / kDesignWidth;
  // Only the width sets the scale; spare height is split evenly above and below the glyphs.
  const double offset = (height - kDesignHeight * scale) / 2;
  for (int cell = 0; cell < 3; ++cell) {
    const int cell_x = 4 + 18 * cell;
    for (std::size_t s = 0; s < kSegments.size(); ++s) {
      // Bit s of a glyph selects kSegments[s], so the table must keep the order a to g.
      if ((face.glyphs[cell] & (1u << s)) == 0) continue;
      const Segment& seg = kSegments[s];
      const int left = rounded((seg.x + cell_x) * scale, 0, width);
      // The far edge is rounded as a position, not as a rounded width added to `left`, so
      // neighbouring segments meet. At width 77, the first cell's top segment ends at 21, where
      // its upper right one begins.
      const int right = rounded(seg.width * scale + (seg.x + cell_x) * scale, 0, width);
      const int top = rounded(seg.y * scale + offset, 0, height);
      const int bottom = rounded(seg.height * scale + seg.y * scale + offset, 0, height);
      for (int row = top; row < bottom; ++row)
        std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + left,
                    std::max(right - left, 0), face.colour);
    }
  }
}

}  // namespace vorn::win32_taskbar_meter
