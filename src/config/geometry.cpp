/*
 * Maps a strategy's JSON id back to its enum value; an unknown id gives an empty optional.
 */
#include "config/geometry.h"

#include <algorithm>

namespace vorn::config {

std::optional<SizingStrategy> sizing_strategy_from_id(std::string_view id) {
  // The position in the table is the enum value, so "rounded_scale" at index 1 becomes
  // RoundedScale.
  const auto found = std::ranges::find(kSizingStrategyIds, id);
  if (found == kSizingStrategyIds.end()) return std::nullopt;
  return static_cast<SizingStrategy>(found - kSizingStrategyIds.begin());
}

}  // namespace vorn::config
