/*
 * Checks virtual display modes against the size and refresh limits, and turns a millihertz rate
 * into a reduced fraction that must pass the same checks.
 */
#include "virtual_display/virtual_mode.h"

#include <utility>

namespace vorn::virtual_display {
namespace {

// Euclid's algorithm: 59940 and 1000 step through 940, 60, 40 and 20 to 0, giving 20. If b is zero
// the result is a.
std::uint32_t gcd(std::uint32_t a, std::uint32_t b) {
  while (b != 0) a = std::exchange(b, a % b);
  return a;
}

}  // namespace

std::expected<void, std::string> validate_virtual_mode(const VirtualMode& mode) {
  const auto in_range = [](std::uint32_t v) { return v >= 1 && v <= kMaxVirtualDimension; };
  if (!in_range(mode.width) || !in_range(mode.height))
    return std::unexpected("virtual dimensions must be between 1 and " +
                           std::to_string(kMaxVirtualDimension));
  if (mode.refresh_numerator == 0 || mode.refresh_denominator == 0)
    return std::unexpected("virtual refresh numerator and denominator must be non-zero");
  // Multiplying instead of dividing keeps fractions exact: 999/1000 is refused as below 1 Hz. The
  // 64-bit product cannot wrap for a large denominator.
  if (mode.refresh_numerator < std::uint64_t{kMinVirtualRefreshHz} * mode.refresh_denominator)
    return std::unexpected("virtual refresh must be at least " +
                           std::to_string(kMinVirtualRefreshHz) + " Hz");
  if (mode.refresh_numerator > std::uint64_t{kMaxVirtualRefreshHz} * mode.refresh_denominator)
    return std::unexpected("virtual refresh must not exceed " +
                           std::to_string(kMaxVirtualRefreshHz) + " Hz");
  return {};
}

std::expected<VirtualMode, std::string> virtual_mode_from_millihz(std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t refresh_millihz) {
  // Caught early for a clearer message, as zero would otherwise reduce to 0/1.
  if (refresh_millihz == 0) return std::unexpected("virtual refresh must be non-zero");
  const std::uint32_t g = gcd(refresh_millihz, 1000);
  const VirtualMode mode{width, height, refresh_millihz / g, 1000 / g};
  // A rate can reduce well and still fail: 500 millihertz becomes 1/2 and falls below the minimum.
  if (auto valid = validate_virtual_mode(mode); !valid) return std::unexpected(valid.error());
  return mode;
}

}  // namespace vorn::virtual_display
