/*
 * Builds the geometry and sizing values that config tests start from, and turns a case's name into
 * a gtest suffix. The two geometry builders differ in how the physical size is given, as width and
 * height or as a diagonal, and request_of joins two such geometries into one sizing request.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "config/geometry.h"

namespace vorn::config::testing {

// Names a parameterised case after its `name` field.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  // The explicit copy lets `name` be a string_view as well as a std::string. gtest wants these
  // names to be unique in a suite.
  return std::string(info.param.name);
}

inline DisplayGeometry dims_geometry(std::uint32_t width_px, std::uint32_t height_px,
                                     double width_mm, double height_mm,
                                     Rotation rotation = Rotation::Deg0) {
  DisplayGeometry geometry;
  geometry.native_pixels = {width_px, height_px};
  geometry.physical.value = PhysicalMeasurement::DimensionsMm{width_mm, height_mm};
  geometry.rotation = rotation;
  return geometry;
}

inline DisplayGeometry diagonal_geometry(std::uint32_t width_px, std::uint32_t height_px,
                                         double diagonal_mm,
                                         std::optional<AspectRatio> aspect = std::nullopt) {
  DisplayGeometry geometry;
  geometry.native_pixels = {width_px, height_px};
  geometry.physical.value = PhysicalMeasurement::DiagonalMm{diagonal_mm};
  geometry.aspect_ratio = aspect;
  return geometry;
}

inline SizingRequest request_of(DisplayGeometry reference, DisplayGeometry target,
                                SizingStrategy strategy = SizingStrategy::MatchPhysicalSize,
                                std::uint32_t alignment = 2) {
  SizingRequest request;
  request.reference = reference;
  request.target = target;
  request.strategy = strategy;
  request.alignment = alignment;
  return request;
}

// A request that computes: a 27-inch 2560x1440 panel shown on a 27-inch 3840x2160 panel.
inline SizingRequest valid_request() {
  // Both panels are 597 by 336 mm, a diagonal of about 685 mm, so only the pixel counts differ.
  return request_of(dims_geometry(2560, 1440, 597, 336), dims_geometry(3840, 2160, 597, 336),
                    SizingStrategy::MatchPhysicalSize, 8);
}

}  // namespace vorn::config::testing
