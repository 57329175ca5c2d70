#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "config/virtual_mode.h"
#include "display/display.h"

namespace vorn::topology {

// The refresh rate in whole hertz, rounded: (numerator + denominator / 2) / denominator. Fails
// with a zero denominator or a result beyond 32 bits.
std::optional<std::uint32_t> rounded_refresh_hz(std::uint32_t numerator, std::uint32_t denominator);

// The first mode the device lists (EDS_ROTATEDMODE order) with this size and orientation whose
// frequency is the rounded rate; failing that, one whose frequency is the truncated rate, since
// many drivers list 59.94 Hz as 59.
std::optional<display::DeviceMode> find_listed_mode(display::DisplayConfigApi& api,
                                                    const std::string& device, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t orientation,
                                                    std::uint32_t numerator,
                                                    std::uint32_t denominator);

// n1/d1 = n2/d2 by 64-bit cross products; a zero denominator never matches.
bool same_refresh_ratio(std::uint32_t n1, std::uint32_t d1, std::uint32_t n2, std::uint32_t d2);

// Same size, same rotation and the same refresh ratio (both denominators non-zero).
bool same_display_mode(const display::Display& a, const display::Display& b);

// Sets the display's GDI device to the mode's size and rounded refresh, unrotated.
std::expected<void, std::string> apply_native_mode(display::DisplayConfigApi& api,
                                                   const display::Display& display,
                                                   const config::VirtualMode& mode);
std::expected<void, std::string> apply_native_mode(const display::Display& display,
                                                   const config::VirtualMode& mode);

}  // namespace vorn::topology
