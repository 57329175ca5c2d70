#include "config/geometry.h"

#include <array>
#include <cstddef>

namespace vorn::config {
namespace {

constexpr std::array<std::string_view, 4> kRotationIds = {"deg0", "deg90", "deg180", "deg270"};
constexpr std::array<std::string_view, 4> kRotationDebugNames = {"Deg0", "Deg90", "Deg180",
                                                                 "Deg270"};
constexpr std::array<std::string_view, 3> kStrategyIds = {"match_physical_size", "rounded_scale",
                                                          "integer_scale"};

template <class Enum, std::size_t N>
std::optional<Enum> find_id(const std::array<std::string_view, N>& ids, std::string_view id) {
  for (std::size_t i = 0; i < N; ++i)
    if (ids[i] == id) return static_cast<Enum>(i);
  return std::nullopt;
}

}  // namespace

std::string_view rotation_id(Rotation rotation) {
  return kRotationIds[static_cast<std::size_t>(rotation)];
}

std::string_view rotation_debug_name(Rotation rotation) {
  return kRotationDebugNames[static_cast<std::size_t>(rotation)];
}

std::optional<Rotation> rotation_from_id(std::string_view id) {
  return find_id<Rotation>(kRotationIds, id);
}

std::string_view sizing_strategy_id(SizingStrategy strategy) {
  return kStrategyIds[static_cast<std::size_t>(strategy)];
}

std::optional<SizingStrategy> sizing_strategy_from_id(std::string_view id) {
  return find_id<SizingStrategy>(kStrategyIds, id);
}

}  // namespace vorn::config
