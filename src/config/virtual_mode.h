#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace vorn::config {

// The exact mode of a virtual monitor; the refresh rate in hertz is numerator / denominator.
struct VirtualMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 0;
  bool operator==(const VirtualMode&) const = default;
};

// The limits of a mode the driver can show: 1 to 16384 pixels each way, 1 to 1000 Hz. The error
// is the message of the first limit broken.
std::expected<void, std::string> validate_virtual_mode(const VirtualMode& mode);

// The mode with the refresh rate given in millihertz, as the reduced fraction millihertz / 1000.
std::expected<VirtualMode, std::string> virtual_mode_from_millihz(std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t refresh_millihz);

}  // namespace vorn::config
