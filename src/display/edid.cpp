/*
 * Reads the physical size and preferred refresh rate out of the first 128 bytes of an EDID.
 * parse_edid checks length and header before anything else, and the helpers rely on it: they index
 * fixed offsets with no bounds checks of their own. Each helper writes to the shared EdidInfo only
 * when the bytes give a usable value, so an unset field means unknown.
 */
#include "display/edid.h"

#include <algorithm>
#include <array>

namespace vorn::display {
namespace {

constexpr std::array<std::uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t kDescriptorOffsets[] = {54, 72, 90, 108};

std::uint32_t pixel_clock(std::span<const std::uint8_t> e, std::size_t d) {
  return e[d] + 256u * e[d + 1];
}

void read_image_size(std::span<const std::uint8_t> e, EdidInfo& info) {
  for (std::size_t d : kDescriptorOffsets) {
    // Byte 14 holds the high four bits of both sizes: with 0x58, 0x52 and 0x21 in bytes 12 to 14,
    // the width is 0x258 (600 mm) and the height 0x152 (338 mm).
    const std::uint32_t width = e[d + 12] + ((e[d + 14] & 0xF0u) << 4);
    const std::uint32_t height = e[d + 13] + ((e[d + 14] & 0x0Fu) << 8);
    // A zero pixel clock marks a descriptor that is no timing, so its bytes are not a size.
    if (pixel_clock(e, d) != 0 && width != 0 && height != 0) {
      info.width_mm = width;
      info.height_mm = height;
      return;
    }
  }
  // The basic block's maximum image size, in centimetres.
  if (e[21] != 0 && e[22] != 0) {
    info.width_mm = e[21] * 10.0;
    info.height_mm = e[22] * 10.0;
  }
}

void read_preferred_refresh(std::span<const std::uint8_t> e, EdidInfo& info) {
  const bool preferred_is_native = (e[24] & 0x02) != 0;
  const std::uint64_t clock = pixel_clock(e, 54);  // in 10 kHz units
  const bool interlaced = (e[71] & 0x80) != 0;
  const std::uint64_t h_active = e[56] + ((e[58] & 0xF0u) << 4);
  const std::uint64_t v_active = e[59] + ((e[61] & 0xF0u) << 4);
  if (!preferred_is_native || clock == 0 || interlaced || h_active == 0 || v_active == 0) return;
  const std::uint64_t h_blank = e[57] + ((e[58] & 0x0Fu) << 8);
  const std::uint64_t v_blank = e[60] + ((e[61] & 0x0Fu) << 8);
  const std::uint64_t total = (h_active + h_blank) * (v_active + v_blank);
  // Rounded to the nearest millihertz: clock 14850 with a total of 2200 * 1125 gives 60000. The
  // product needs 64 bits, and the check for zero active sizes above keeps total from being zero.
  const std::uint64_t millihz = (clock * 10'000'000 + total / 2) / total;
  if (millihz >= 1'000 && millihz <= 1'000'000)
    info.preferred_refresh_millihz = static_cast<std::uint32_t>(millihz);
}

}  // namespace

EdidInfo parse_edid(std::span<const std::uint8_t> edid) {
  EdidInfo info;
  if (edid.size() < 128 || !std::equal(kHeader.begin(), kHeader.end(), edid.begin())) return info;
  read_image_size(edid, info);
  read_preferred_refresh(edid, info);
  return info;
}

}  // namespace vorn::display
