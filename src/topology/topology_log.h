#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "display/display.h"

namespace vorn::topology {

// Where the topology lines go: Debug records, module "display", stage "topology-restore", no
// session id. A seam so tests can read the lines back.
using TopologyLog = std::function<void(const std::string& message)>;

// The diagnostics log.
TopologyLog diagnostics_topology_log();

// Writes "pid=<process id> <text>", the form of every topology line.
void log_topology_line(const TopologyLog& log, std::string_view text);

// "<label>: count=<n>", then per row "<label>: device=... id=... rect=RECT { ... } primary=...
// refresh=n/d rotation=DegN virtual=...".
void log_topology_snapshot(const TopologyLog& log, std::string_view label,
                           const display::DisplayList& rows);
void log_topology_snapshot(std::string_view label, const display::DisplayList& rows);

}  // namespace vorn::topology
