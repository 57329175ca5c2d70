#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vorn::display {

// What an EDID says about the image: its size in millimetres (both or neither) and the
// preferred refresh rate of its first detailed timing.
struct EdidInfo {
  std::optional<double> width_mm;
  std::optional<double> height_mm;
  std::optional<std::uint32_t> preferred_refresh_millihz;
  friend bool operator==(const EdidInfo&, const EdidInfo&) = default;
};

// Nothing is known from fewer than 128 bytes or a wrong header.
EdidInfo parse_edid(std::span<const std::uint8_t> edid);

}  // namespace vorn::display
