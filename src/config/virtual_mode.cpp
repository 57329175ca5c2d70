/*
 * Checks virtual monitor modes against fixed limits and builds them from a refresh rate in
 * millihertz, passing each built mode through the same checks.
 */
#include "config/virtual_mode.h"

#include <numeric>

namespace vorn::config {
namespace {

constexpr std::uint32_t kMaxDimension = 16384;
constexpr std::uint64_t kMaxRefreshHz = 1000;

bool dimension_in_range(std::uint32_t value) { return value >= 1 && value <= kMaxDimension; }

}  // namespace

std::expected<void, std::string> validate_virtual_mode(const VirtualMode& mode) {
  if (!dimension_in_range(mode.width) || !dimension_in_range(mode.height))
    return std::unexpected("virtual dimensions must be between 1 and 16384");
  if (mode.refresh_numerator == 0 || mode.refresh_denominator == 0)
    return std::unexpected("virtual refresh numerator and denominator must be non-zero");
  if (mode.refresh_numerator < mode.refresh_denominator)
    return std::unexpected("virtual refresh must be at least 1 Hz");
  // The 64-bit constant widens the product, so a large denominator cannot wrap it; comparing
  // products also avoids the rounding of a division.
  if (mode.refresh_numerator > kMaxRefreshHz * mode.refresh_denominator)
    return std::unexpected("virtual refresh must not exceed 1000 Hz");
  return {};
}

std::expected<VirtualMode, std::string> virtual_mode_from_millihz(std::uint32_t width,
                                                                  std::uint32_t height,
                                                                  std::uint32_t refresh_millihz) {
  // Without this check, zero would reduce to 0/1 and fail below with the message about numerator
  // and denominator.
  if (refresh_millihz == 0) return std::unexpected("virtual refresh must be non-zero");
  // 59940 has gcd 20 with 1000 and becomes 2997/50; 60000 becomes 60/1.
  const std::uint32_t g = std::gcd(refresh_millihz, 1000u);
  const VirtualMode mode{width, height, refresh_millihz / g, 1000u / g};
  if (auto valid = validate_virtual_mode(mode); !valid) return std::unexpected(valid.error());
  return mode;
}

}  // namespace vorn::config
