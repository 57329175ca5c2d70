/*
 * Turns a reference display and a target display into the pixel size of a virtual mode.
 * compute_virtual_mode validates the request, derives a width from the two physical sizes, lets
 * the strategy keep or replace it, and relies on aligned_dimensions to round up to a usable size.
 * Pixels and millimetres are both taken after rotation, because a density mixes the two and must
 * use the same axis for each. No state is kept between calls, and the first failure is returned as
 * a GeometryError.
 */
#include "config/sizing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>

namespace vorn::config {
namespace {

constexpr double kMinMillimetres = 10;
constexpr double kMaxMillimetres = 10000;
constexpr std::uint32_t kMaxAlignment = 256;

std::unexpected<GeometryError> fail(std::string message) {
  return std::unexpected(GeometryError{std::move(message)});
}

std::unexpected<GeometryError> out_of_range(std::string_view label) {
  return fail(std::string(label) + " must be finite and between 10 and 10000 mm");
}

// Both limits are inclusive; NaN and the infinities fail at isfinite.
bool within_millimetre_range(double value) {
  return std::isfinite(value) && value >= kMinMillimetres && value <= kMaxMillimetres;
}

PixelSize effective_pixels(const DisplayGeometry& geometry) {
  const PixelSize& native = geometry.native_pixels;
  return swaps_axes(geometry.rotation) ? PixelSize{native.height, native.width} : native;
}

// Zero pixels would become divisors later: in the diagonal split without an aspect ratio, and in
// the scales.
std::expected<void, GeometryError> check_pixels(const DisplayGeometry& geometry) {
  if (geometry.native_pixels.width == 0 || geometry.native_pixels.height == 0)
    return fail("display pixel dimensions must be non-zero");
  return {};
}

// The unrotated physical size; a diagonal is split in the proportions of the aspect ratio, or
// of the pixels without one.
std::expected<MillimetreSize, GeometryError> unrotated_millimetres(
    const DisplayGeometry& geometry) {
  const auto& physical = geometry.physical.value;
  // Given dimensions are returned unchecked here; check_display_geometry tests their range after
  // applying the rotation.
  if (const auto* dimensions = std::get_if<PhysicalMeasurement::DimensionsMm>(&physical))
    return MillimetreSize{dimensions->width, dimensions->height};
  const double d = std::get<PhysicalMeasurement::DiagonalMm>(physical).diagonal;
  if (!within_millimetre_range(d)) return out_of_range("diagonal");
  const double x =
      geometry.aspect_ratio ? geometry.aspect_ratio->width : geometry.native_pixels.width;
  const double y =
      geometry.aspect_ratio ? geometry.aspect_ratio->height : geometry.native_pixels.height;
  // The sides share the diagonal as x and y share h: 600 mm at 16:9 has h of about 18.36 and gives
  // about 523 by 294 mm.
  const double h = std::hypot(x, y);
  return MillimetreSize{x * d / h, y * d / h};
}

}  // namespace

std::expected<MillimetreSize, GeometryError> check_display_geometry(
    const DisplayGeometry& geometry) {
  if (auto pixels = check_pixels(geometry); !pixels) return std::unexpected(pixels.error());
  if (geometry.aspect_ratio &&
      (geometry.aspect_ratio->width == 0 || geometry.aspect_ratio->height == 0))
    return fail("aspect ratio dimensions must be non-zero");
  auto size = unrotated_millimetres(geometry);
  if (!size) return size;
  // Swapping before the range checks makes the messages name the rotated sides. A diagonal that
  // passed its own check can still fail here: 10 mm at 16:9 has a long side of about 8.7 mm.
  if (swaps_axes(geometry.rotation)) std::swap(size->width, size->height);
  if (!within_millimetre_range(size->width)) return out_of_range("physical width");
  if (!within_millimetre_range(size->height)) return out_of_range("physical height");
  return size;
}

std::expected<PixelSize, GeometryError> aligned_dimensions(double wanted_width,
                                                           std::uint32_t target_width,
                                                           std::uint32_t target_height,
                                                           std::uint32_t alignment) {
  constexpr double kMaxWanted = std::numeric_limits<std::uint32_t>::max();
  // A zero target width or alignment would be a zero divisor below; no size exists for them.
  if (!std::isfinite(wanted_width) || wanted_width < 1 || wanted_width > kMaxWanted ||
      target_width == 0 || alignment == 0)
    return fail("calculated dimension is outside the supported range");
  const std::uint64_t g = std::gcd(target_width, target_height);
  const std::uint64_t rw = target_width / g;
  const std::uint64_t rh = target_height / g;
  // The range check above keeps this cast defined and makes k_min at least 1.
  const auto k_min = static_cast<std::uint64_t>(std::ceil(wanted_width / static_cast<double>(rw)));
  // rw*k and rh*k are both multiples of the alignment exactly when k is a multiple of `step`,
  // so the first such k from k_min on is found without searching.
  const std::uint64_t a = alignment;
  const std::uint64_t step = std::lcm(a / std::gcd(a, rw), a / std::gcd(a, rh));
  // Rounds k_min up to a multiple of step. For a 3840x2160 target, alignment 8 and a wanted width
  // of 2000, rw:rh is 16:9, k_min is 125, step is lcm(1, 8) = 8 and k is 128, which gives
  // 2048x1152.
  const std::uint64_t k = (k_min + step - 1) / step * step;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // The products can exceed 64 bits, so that overflow is caught first and the narrower 32-bit
  // limit of PixelSize second.
  if (__builtin_mul_overflow(rw, k, &width) || __builtin_mul_overflow(rh, k, &height) ||
      width > std::numeric_limits<std::uint32_t>::max() ||
      height > std::numeric_limits<std::uint32_t>::max())
    return fail("calculated dimension overflowed");
  return PixelSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::expected<void, GeometryError> check_calculated_mode(std::uint32_t width,
                                                         std::uint32_t height) {
  if (width == 0 || height == 0)
    return fail("calculated virtual mode pixel dimensions must be non-zero");
  return {};
}

std::expected<CalculatedVirtualMode, GeometryError> compute_virtual_mode(
    const SizingRequest& request) {
  if (!std::has_single_bit(request.alignment) || request.alignment > kMaxAlignment)
    return fail("alignment must be a power of two between 1 and 256");
  // An absent optional compares unequal to 0, so a request without a preferred refresh passes.
  if (request.preferred_refresh_millihz == 0u)
    return fail("preferred refresh must be non-zero when present");
  // Checking both displays' pixels first reports zero pixels in the target ahead of a bad physical
  // size in the reference.
  if (auto ok = check_pixels(request.reference); !ok) return std::unexpected(ok.error());
  if (auto ok = check_pixels(request.target); !ok) return std::unexpected(ok.error());
  auto reference_mm = check_display_geometry(request.reference);
  if (!reference_mm) return std::unexpected(reference_mm.error());
  auto target_mm = check_display_geometry(request.target);
  if (!target_mm) return std::unexpected(target_mm.error());

  const PixelSize reference_px = effective_pixels(request.reference);
  const PixelSize target_px = effective_pixels(request.target);
  const double tw = target_px.width;
  // Reference pixels at the reference's density across the target's physical width.
  const double physical_width = reference_px.width / reference_mm->width * target_mm->width;
  // This runs for every strategy, so a physical width out of range fails even where the strategy
  // would replace the size.
  auto size =
      aligned_dimensions(physical_width, target_px.width, target_px.height, request.alignment);
  if (!size) return std::unexpected(size.error());

  // std::round takes halves away from zero, as the scales must.
  const double s = physical_width / tw;
  switch (request.strategy) {
    case SizingStrategy::MatchPhysicalSize: break;
    case SizingStrategy::RoundedScale: {
      // Rounds to quarter steps: s = 1.125 becomes 4.5, then 5, then 1.25. The floor keeps a small
      // s, such as 0.1, from giving a scale of zero.
      const double scale = std::max(std::round(s * 4) * 0.25, 0.25);
      size = aligned_dimensions(tw * scale, target_px.width, target_px.height, request.alignment);
      break;
    }
    case SizingStrategy::IntegerScale: {
      const double scale = std::max(std::round(s), 1.0);
      size = aligned_dimensions(tw * scale, target_px.width, target_px.height, request.alignment);
      break;
    }
  }
  if (!size) return std::unexpected(size.error());
  if (auto ok = check_calculated_mode(size->width, size->height); !ok)
    return std::unexpected(ok.error());
  // The scales come from the final size, not the strategy's scale: 1.25 on 1920x1080 with
  // alignment 8 wants 2400, gets 2432x1368 and reports about 1.267.
  return CalculatedVirtualMode{
      .preferred_refresh_millihz = request.preferred_refresh_millihz,
      .width = size->width,
      .height = size->height,
      .target_width = target_px.width,
      .target_height = target_px.height,
      .scale_x = static_cast<double>(size->width) / target_px.width,
      .scale_y = static_cast<double>(size->height) / target_px.height,
  };
}

}  // namespace vorn::config
