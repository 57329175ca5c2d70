/*
 * Decides from a list of displays whether a group's renderer can start. The target has to resolve,
 * and the group's connector has to carry a single virtual display in the right mode.
 */
#include "topology/renderer_topology.h"

#include <algorithm>

namespace vorn::topology {
namespace {

// The connector index is compared for virtual displays only, so a physical one with the same
// number does not count.
bool on_connector(const display::Display& d, std::uint32_t group_id) {
  return d.virtual_display && d.connector_index == group_id;
}

}  // namespace

const display::Display* find_group_virtual_display(const display::DisplayList& displays,
                                                   std::uint32_t group_id) {
  auto it = std::ranges::find_if(
      displays, [&](const display::Display& d) { return on_connector(d, group_id); });
  return it == displays.end() ? nullptr : &*it;
}

bool renderer_topology_ready(const display::DisplayList& displays, std::string_view target_id,
                             std::uint32_t group_id, const config::VirtualMode& mode) {
  if (!display::resolve_physical_display(displays, target_id)) return false;
  // With none the display is absent, and with two it is unclear which one belongs to the group.
  if (std::ranges::count_if(
          displays, [&](const display::Display& d) { return on_connector(d, group_id); }) != 1) {
    return false;
  }
  // Not null, because the count above found exactly one.
  const display::Display& v = *find_group_virtual_display(displays, group_id);
  // Widened before subtracting, so that extreme edges cannot overflow 32 bits.
  const auto width = static_cast<std::int64_t>(v.rect.right) - v.rect.left;
  const auto height = static_cast<std::int64_t>(v.rect.bottom) - v.rect.top;
  // Cross products avoid division: 60000/1001 and 120000/2002 compare as equal.
  return width == mode.width && height == mode.height && v.rotation == core::Rotation::Deg0 &&
         std::uint64_t{v.refresh_numerator} * mode.refresh_denominator ==
             std::uint64_t{v.refresh_denominator} * mode.refresh_numerator;
}

}  // namespace vorn::topology
