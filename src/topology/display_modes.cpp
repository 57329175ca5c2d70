#include "topology/display_modes.h"

#include <limits>
#include <vector>

namespace vorn::topology {
namespace {

constexpr std::uint32_t kNativeModeFields =
    kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency | kDmDisplayOrientation;

std::string mode_text(std::uint32_t width, std::uint32_t height, std::uint32_t rate) {
  return std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(rate);
}

}  // namespace

std::optional<std::uint32_t> rounded_refresh_hz(std::uint32_t numerator,
                                                std::uint32_t denominator) {
  if (denominator == 0) return std::nullopt;
  const std::uint64_t hz = (static_cast<std::uint64_t>(numerator) + denominator / 2) / denominator;
  if (hz > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(hz);
}

std::optional<DevMode> find_listed_mode(TopologyMachine& machine, const std::string& device,
                                        std::uint32_t width, std::uint32_t height,
                                        std::uint32_t orientation, std::uint32_t numerator,
                                        std::uint32_t denominator) {
  const std::optional<std::uint32_t> rounded = rounded_refresh_hz(numerator, denominator);
  if (!rounded) return std::nullopt;  // also rules out a zero denominator
  const std::uint32_t truncated = numerator / denominator;
  std::optional<DevMode> truncated_match;
  DevMode mode;
  for (std::uint32_t index = 0; machine.enum_display_mode(device, index, mode); ++index) {
    if (mode.pels_width != width || mode.pels_height != height ||
        mode.display_orientation != orientation)
      continue;
    if (mode.display_frequency == *rounded) return mode;
    if (mode.display_frequency == truncated && !truncated_match) truncated_match = mode;
  }
  return truncated_match;
}

bool same_refresh_ratio(std::uint32_t n1, std::uint32_t d1, std::uint32_t n2, std::uint32_t d2) {
  return d1 != 0 && d2 != 0 &&
         static_cast<std::uint64_t>(n1) * d2 == static_cast<std::uint64_t>(n2) * d1;
}

bool same_display_mode(const display::Display& a, const display::Display& b) {
  return a.rect.right - a.rect.left == b.rect.right - b.rect.left &&
         a.rect.bottom - a.rect.top == b.rect.bottom - b.rect.top && a.rotation == b.rotation &&
         same_refresh_ratio(a.refresh_numerator, a.refresh_denominator, b.refresh_numerator,
                            b.refresh_denominator);
}

std::expected<void, std::string> apply_native_mode(TopologyMachine& machine,
                                                   const display::Display& display,
                                                   const config::VirtualMode& mode) {
  const std::optional<std::uint32_t> rate =
      rounded_refresh_hz(mode.refresh_numerator, mode.refresh_denominator);
  if (!rate) return std::unexpected(std::string("requested refresh rate is invalid"));
  std::optional<DevMode> listed =
      find_listed_mode(machine, display.device_name, mode.width, mode.height, 0,
                       mode.refresh_numerator, mode.refresh_denominator);
  if (!listed) {
    return std::unexpected(display.device_name + " does not expose requested mode " +
                           mode_text(mode.width, mode.height, *rate));
  }
  listed->pels_width = mode.width;
  listed->pels_height = mode.height;
  listed->display_orientation = 0;
  listed->fields = kNativeModeFields;
  const std::int32_t status =
      machine.change_display_settings(&display.device_name, &*listed, kCdsFullscreen);
  if (status != kDispChangeSuccessful) {
    return std::unexpected("ChangeDisplaySettingsExW(" + display.device_name +
                           ") rejected native mode " + mode_text(mode.width, mode.height, *rate) +
                           " with status " + std::to_string(status));
  }
  return {};
}

std::expected<void, std::string> apply_native_mode(const display::Display& display,
                                                   const config::VirtualMode& mode) {
  return apply_native_mode(system_topology_machine(), display, mode);
}

}  // namespace vorn::topology
