/*
 * Maps stored aspect ratios and rotations to drop-down indexes, and an orientation index back to
 * its rotation. The position in kAspectPresets or kOrientations is the index itself, so reordering
 * either array changes what an index means.
 */
#include "ui/projection/editor_choices.h"

#include <cmath>

namespace vorn::ui {
namespace {

// Both directions of the orientation mapping read this one array, so they cannot disagree.
constexpr std::array<config::Rotation, 4> kOrientations{
    config::Rotation::Deg0, config::Rotation::Deg180, config::Rotation::Deg90,
    config::Rotation::Deg270};

double ratio_of(config::AspectRatio aspect) {
  return static_cast<double>(aspect.width) / static_cast<double>(aspect.height);
}

}  // namespace

std::uint32_t nearest_aspect_preset(double ratio) {
  std::uint32_t best = 0;
  double best_distance = std::abs(ratio_of(kAspectPresets[0]) - ratio);
  for (std::uint32_t i = 1; i < kAspectPresets.size(); ++i) {
    const double distance = std::abs(ratio_of(kAspectPresets[i]) - ratio);
    // Strictly smaller, so a tie keeps the earlier preset. A ratio of 2.4 is about 0.07 from 21:9
    // and ends at index 4.
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

std::uint32_t nearest_aspect_preset(config::AspectRatio aspect) {
  // Keeps a zero height out of the division in ratio_of.
  if (aspect.height == 0) return 0;
  return nearest_aspect_preset(ratio_of(aspect));
}

std::uint32_t orientation_index(config::Rotation rotation) {
  for (std::uint32_t i = 0; i < kOrientations.size(); ++i)
    if (kOrientations[i] == rotation) return i;
  // A rotation outside the list shows as the first entry.
  return 0;
}

std::expected<config::Rotation, std::string> rotation_from_orientation_index(std::uint32_t index) {
  if (index >= kOrientations.size())
    return std::unexpected("Choose a supported display orientation");
  return kOrientations[index];
}

}  // namespace vorn::ui
