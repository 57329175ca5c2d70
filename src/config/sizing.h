#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "config/errors.h"
#include "config/geometry.h"

namespace vorn::config {

// The virtual monitor's size for one sizing request.
struct CalculatedVirtualMode {
  std::optional<std::uint32_t> preferred_refresh_millihz;  // copied from the request
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t target_width = 0;  // the target's pixel size after its rotation
  std::uint32_t target_height = 0;
  double scale_x = 0;  // width / target_width
  double scale_y = 0;  // height / target_height
  bool operator==(const CalculatedVirtualMode&) const = default;
};

// A display's physical width and height in millimetres after its rotation.
struct MillimetreSize {
  double width = 0;
  double height = 0;
};

// The virtual mode that shows the reference at the scale the strategy asks for, with the target's
// exact aspect ratio and both sides multiples of the alignment. Pure; the first failing check
// ends it.
std::expected<CalculatedVirtualMode, GeometryError> compute_virtual_mode(
    const SizingRequest& request);

// Checks pixels, aspect ratio and physical size of one display and returns its rotated physical
// size.
std::expected<MillimetreSize, GeometryError> check_display_geometry(
    const DisplayGeometry& geometry);

// The smallest size with the target's exact aspect ratio, a width of at least `wanted_width`, and
// both sides multiples of `alignment`.
std::expected<PixelSize, GeometryError> aligned_dimensions(double wanted_width,
                                                           std::uint32_t target_width,
                                                           std::uint32_t target_height,
                                                           std::uint32_t alignment);

std::expected<void, GeometryError> check_calculated_mode(std::uint32_t width, std::uint32_t height);

}  // namespace vorn::config
