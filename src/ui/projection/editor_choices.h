#pragma once

// The choices of the group editors: the six aspect presets and the four orientations, in the
// order of their drop-downs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "config/geometry.h"

namespace vorn::ui {

// The last entry of the target drop-down: the stream-only route instead of a display.
inline constexpr std::string_view kStreamOnlyChoiceId = "__stream_only__";

// 16:9, 16:10, 3:2, 4:3, 21:9, 32:9.
inline constexpr std::array<config::AspectRatio, 6> kAspectPresets{
    {{16, 9}, {16, 10}, {3, 2}, {4, 3}, {21, 9}, {32, 9}}};

// The index of the preset closest to `ratio`; a tie keeps the earlier preset.
std::uint32_t nearest_aspect_preset(double ratio);
// The same for width:height; a zero height counts as the first preset.
std::uint32_t nearest_aspect_preset(config::AspectRatio aspect);

// "Landscape", "Landscape (flipped)", "Portrait (clockwise)", "Portrait (counter-clockwise)":
// deg0, deg180, deg90, deg270.
std::uint32_t orientation_index(config::Rotation rotation);
std::expected<config::Rotation, std::string> rotation_from_orientation_index(std::uint32_t index);

}  // namespace vorn::ui
