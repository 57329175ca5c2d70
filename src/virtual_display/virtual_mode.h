#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace vorn::virtual_display {

// The mode of one virtual monitor: pixels and a refresh rate of numerator / denominator hertz.
struct VirtualMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 0;

  bool operator==(const VirtualMode&) const = default;
};

inline constexpr std::uint32_t kMaxVirtualDimension = 16384;
inline constexpr std::uint32_t kMinVirtualRefreshHz = 1;
inline constexpr std::uint32_t kMaxVirtualRefreshHz = 1000;

// The limits every virtual mode must keep; the message names the first one broken.
std::expected<void, std::string> validate_virtual_mode(const VirtualMode& mode);

// A mode whose rate is given in millihertz, as the smallest fraction of hertz
// (59940 gives 2997/50).
std::expected<VirtualMode, std::string> virtual_mode_from_millihz(std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t refresh_millihz);

}  // namespace vorn::virtual_display
