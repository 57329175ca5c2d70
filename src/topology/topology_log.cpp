/*
 * Formats display rows as text lines and passes each one to a callable, by default one that writes
 * debug records. A snapshot builds its lines and sends them through log_topology_line, which puts
 * the process id in front, so each line can be matched to the process that wrote it. Nothing is
 * kept between calls.
 */
#include "topology/topology_log.h"

#include "core/debug_text.h"
#include "diagnostics/logger.h"
#include "platform/process_info.h"

namespace vorn::topology {

TopologyLog diagnostics_topology_log() {
  return [](const std::string& message) {
    diagnostics::log_event(diagnostics::Level::Debug, "display", "topology-restore", std::nullopt,
                           message);
  };
}

void log_topology_line(const TopologyLog& log, std::string_view text) {
  std::string message = "pid=" + std::to_string(platform::current_process_id()) + " ";
  message += text;
  log(message);
}

void log_topology_snapshot(const TopologyLog& log, std::string_view label,
                           const display::DisplayList& rows) {
  const std::string prefix(label);
  // The count is written before the loop, so an empty list still leaves a "count=0" line in the
  // log.
  log_topology_line(log, prefix + ": count=" + std::to_string(rows.size()));
  for (const display::Display& row : rows) {
    const display::Rect& r = row.rect;
    log_topology_line(log, prefix + ": device=" + row.device_name + " id=" + row.id +
                               " rect=" + core::debug_rect(r.left, r.top, r.right, r.bottom) +
                               " primary=" + std::string(core::debug_bool(row.primary)) +
                               " refresh=" + std::to_string(row.refresh_numerator) + "/" +
                               std::to_string(row.refresh_denominator) +
                               " rotation=" + std::string(core::rotation_debug_name(row.rotation)) +
                               " virtual=" + std::string(core::debug_bool(row.virtual_display)));
  }
}

// Builds the diagnostics sink for this one call; a caller with its own sink uses the other
// overload.
void log_topology_snapshot(std::string_view label, const display::DisplayList& rows) {
  log_topology_snapshot(diagnostics_topology_log(), label, rows);
}

}  // namespace vorn::topology
