/*
 * Matches refresh rates given as fractions against display modes listed in whole hertz, and
 * switches a display to such a mode. apply_native_mode rounds the requested rate, has
 * find_listed_mode look for a matching entry and passes that entry to the system, so a mode the
 * device does not list is refused before any change. Where both sides are fractions,
 * same_refresh_ratio compares them exactly instead.
 */
#include "topology/display_modes.h"

#include <limits>
#include <vector>

#include "core/utf.h"

namespace vorn::topology {
namespace {

using display::DeviceMode;

// Tells the system which members of the mode to apply: colour depth, size, frequency and
// orientation.
constexpr std::uint32_t kNativeModeFields = display::kDmBitsPerPel | display::kDmPelsWidth |
                                            display::kDmPelsHeight | display::kDmDisplayFrequency |
                                            display::kDmDisplayOrientation;

std::string mode_text(std::uint32_t width, std::uint32_t height, std::uint32_t rate) {
  return std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(rate);
}

}  // namespace

// For example 60000/1001 gives (60000 + 500) / 1001 = 60, where plain division would give 59.
std::optional<std::uint32_t> rounded_refresh_hz(std::uint32_t numerator,
                                                std::uint32_t denominator) {
  if (denominator == 0) return std::nullopt;
  // Widened to 64 bits first, since adding half the denominator could wrap a 32-bit numerator.
  const std::uint64_t hz = (static_cast<std::uint64_t>(numerator) + denominator / 2) / denominator;
  if (hz > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(hz);
}

// A rounded match ends the search at once, while a truncated one is only remembered until the list
// is exhausted. For 60000/1001 a list with 59 before 60 yields 60, and a list with only 59 yields
// 59.
std::optional<DeviceMode> find_listed_mode(display::DisplayConfigApi& api,
                                           const std::string& device, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t orientation,
                                           std::uint32_t numerator, std::uint32_t denominator) {
  const std::optional<std::uint32_t> rounded = rounded_refresh_hz(numerator, denominator);
  if (!rounded) return std::nullopt;  // also rules out a zero denominator
  const std::uint32_t truncated = numerator / denominator;
  std::optional<DeviceMode> truncated_match;
  const std::u16string name = core::utf8_to_utf16(device);
  DeviceMode mode;
  // The index counts up until the call returns false, which ends the list.
  for (std::uint32_t index = 0;
       api.enum_display_settings(name, index, display::kEdsRotatedMode, mode); ++index) {
    if (mode.pels_width != width || mode.pels_height != height ||
        mode.display_orientation != orientation)
      continue;
    if (mode.display_frequency == *rounded) return mode;
    // Keeps the first truncated match; later ones do not replace it.
    if (mode.display_frequency == truncated && !truncated_match) truncated_match = mode;
  }
  return truncated_match;
}

// 60000/1001 equals 120000/2002, as both products are 120120000, but not 60/1, where 60000 stands
// against 60060. The product of two 32-bit values fits in 64 bits.
bool same_refresh_ratio(std::uint32_t n1, std::uint32_t d1, std::uint32_t n2, std::uint32_t d2) {
  return d1 != 0 && d2 != 0 &&
         static_cast<std::uint64_t>(n1) * d2 == static_cast<std::uint64_t>(n2) * d1;
}

// Only the extents of the rectangles count, so two displays at different desktop positions can
// match.
bool same_display_mode(const display::Display& a, const display::Display& b) {
  return a.rect.right - a.rect.left == b.rect.right - b.rect.left &&
         a.rect.bottom - a.rect.top == b.rect.bottom - b.rect.top && a.rotation == b.rotation &&
         same_refresh_ratio(a.refresh_numerator, a.refresh_denominator, b.refresh_numerator,
                            b.refresh_denominator);
}

std::expected<void, std::string> apply_native_mode(display::DisplayConfigApi& api,
                                                   const display::Display& display,
                                                   const config::VirtualMode& mode) {
  const std::optional<std::uint32_t> rate =
      rounded_refresh_hz(mode.refresh_numerator, mode.refresh_denominator);
  if (!rate) return std::unexpected(std::string("requested refresh rate is invalid"));
  // Orientation 0 is asked for, so a mode listed only as rotated does not match.
  std::optional<DeviceMode> listed =
      find_listed_mode(api, display.device_name, mode.width, mode.height, 0, mode.refresh_numerator,
                       mode.refresh_denominator);
  if (!listed) {
    return std::unexpected(display.device_name + " does not expose requested mode " +
                           mode_text(mode.width, mode.height, *rate));
  }
  // The colour depth and frequency stay as listed, so a 59.94 Hz request may be applied as 59
  // where the device lists no 60.
  listed->pels_width = mode.width;
  listed->pels_height = mode.height;
  listed->display_orientation = 0;
  listed->fields = kNativeModeFields;
  const std::u16string device = core::utf8_to_utf16(display.device_name);
  const std::int32_t status =
      api.change_display_settings(&device, &*listed, display::kCdsFullscreen);
  // Any other status is returned as an error with its number, including one that reports only
  // partial success.
  if (status != display::kDispChangeSuccessful) {
    return std::unexpected("ChangeDisplaySettingsExW(" + display.device_name +
                           ") rejected native mode " + mode_text(mode.width, mode.height, *rate) +
                           " with status " + std::to_string(status));
  }
  return {};
}

std::expected<void, std::string> apply_native_mode(const display::Display& display,
                                                   const config::VirtualMode& mode) {
  return apply_native_mode(display::system_display_config(), display, mode);
}

}  // namespace vorn::topology
