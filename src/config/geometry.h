#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "core/rotation.h"

namespace vorn::config {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// A physical shape as two whole parts (16:9); only their ratio matters.
struct AspectRatio {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const AspectRatio&) const = default;
};

// The physical size of a display's visible area in millimetres, unrotated.
struct PhysicalMeasurement {
  // No member initialisers: the variant value-initialises them to zero.
  struct DimensionsMm {
    double width;
    double height;
    bool operator==(const DimensionsMm&) const = default;
  };
  struct DiagonalMm {
    double diagonal;
    bool operator==(const DiagonalMm&) const = default;
  };

  std::variant<DimensionsMm, DiagonalMm> value;
  bool operator==(const PhysicalMeasurement&) const = default;
};

using core::Rotation;

// The JSON ids of the rotations, in the order of their values.
inline constexpr std::array<std::string_view, 4> kRotationIds{"deg0", "deg90", "deg180", "deg270"};

constexpr std::string_view rotation_id(Rotation rotation) {
  return kRotationIds[static_cast<std::size_t>(rotation)];
}
// Deg90 and Deg270 turn a display on its side.
constexpr bool swaps_axes(Rotation rotation) {
  return rotation == Rotation::Deg90 || rotation == Rotation::Deg270;
}

struct DisplayGeometry {
  PixelSize native_pixels;
  PhysicalMeasurement physical;
  std::optional<AspectRatio> aspect_ratio;  // unset: the ratio of native_pixels
  Rotation rotation = Rotation::Deg0;
  bool operator==(const DisplayGeometry&) const = default;
};

// A reference display entered by hand.
struct ManualReference {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double diagonal_inches = 0;
  std::optional<AspectRatio> aspect_ratio;
  Rotation rotation = Rotation::Deg0;
  bool operator==(const ManualReference&) const = default;
};

enum class SizingStrategy : std::uint8_t { MatchPhysicalSize, RoundedScale, IntegerScale };

// The JSON ids of the strategies, in the order of their values.
inline constexpr std::array<std::string_view, 3> kSizingStrategyIds{
    "match_physical_size", "rounded_scale", "integer_scale"};

constexpr std::string_view sizing_strategy_id(SizingStrategy strategy) {
  return kSizingStrategyIds[static_cast<std::size_t>(strategy)];
}
std::optional<SizingStrategy> sizing_strategy_from_id(std::string_view id);

// The input of compute_virtual_mode.
struct SizingRequest {
  DisplayGeometry reference;
  DisplayGeometry target;
  SizingStrategy strategy = SizingStrategy::MatchPhysicalSize;
  std::uint32_t alignment = 2;
  std::optional<std::uint32_t> preferred_refresh_millihz;
  bool operator==(const SizingRequest&) const = default;
};

}  // namespace vorn::config
