#pragma once

#include <expected>

#include "core/clock.h"
#include "display/display.h"
#include "topology/topology_log.h"

namespace vorn::topology {

// Puts the physical displays of `saved` back where and how they were: nothing when they already
// match, source positions through the display configuration when only positions or the primary
// display differ, staged GDI mode changes applied at once otherwise. Saved displays that are no
// longer present are logged and skipped. A failing first read passes through with its kind;
// the restore's own failures are transient.
std::expected<void, display::DisplayReadError> restore_topology(display::DisplayConfigApi& api,
                                                                core::Clock& clock,
                                                                const TopologyLog& log,
                                                                const display::DisplayList& saved);

}  // namespace vorn::topology
