#pragma once

// The windows at a session stop. physical_windows.cpp records where each window of a physical
// display stands and puts it back there once the topology is restored; window_transfer.cpp ends
// the scanners, chooses the windows to bring back from the virtual monitors and moves them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "display/display.h"
#include "window_migration/window_migration.h"
#include "window_migration/window_observation.h"

namespace vorn::window_migration {

// A window and the display it belongs on, named by ids that survive a topology change.
struct PreservedWindow {
  TrackedWindow window;
  std::string display_id;
  std::string normal_display_id;  // the display holding its normal (restored) rectangle
  WindowObservation observation;
  MonitorInfo display_monitor;
  MonitorInfo normal_display_monitor;
};

// An error, nullopt for a gone window, or the record.
std::expected<std::optional<PreservedWindow>, std::string> preserve_window(
    const WindowEnvironment& environment, const TrackedWindow& window,
    const display::Display& display, const display::DisplayList& displays);
// Every window of every physical display, minimized ones included; the first error fails it.
std::expected<std::vector<PreservedWindow>, std::string> snapshot_physical_windows(
    const WindowEnvironment& environment, const display::DisplayList& displays);
// `displays` as read after the restore; every record's failure is one "; "-joined entry.
std::optional<std::string> repair_preserved_windows(const WindowEnvironment& environment,
                                                    const std::vector<PreservedWindow>& preserved,
                                                    const display::DisplayList& displays);

// One mirror group handed to the stop.
struct GroupMigration {
  std::string target_id;  // empty without one
  std::uint32_t group_id = 0;
  WindowMigration migration;
};

struct GroupTransfer {
  std::string target_id;
  std::vector<TrackedWindow> windows;
  std::uint32_t group_id = 0;
};

struct WindowTransferPlan {
  std::vector<GroupTransfer> transfers;
  std::vector<std::string> errors;
  std::optional<std::vector<PreservedWindow>> preserved;
  WindowEnvironment env;
};

// Joins every scanner, releases the claims, records the physical windows and chooses each
// group's windows; a rollback takes only the windows the start moved. Never fails as a whole.
WindowTransferPlan stop_window_scanner(const WindowEnvironment& environment,
                                       std::vector<GroupMigration> groups, bool rollback);
std::vector<TrackedWindow> select_windows_to_transfer(WindowApi& api,
                                                      const std::vector<TrackedWindow>& history,
                                                      bool rollback, bool virtual_monitor_known,
                                                      Hmonitor virtual_monitor);
// Moves each group's windows to its target (or the primary display) and preserves them there.
void transfer_windows_from_virtual(WindowTransferPlan& plan, const display::DisplayList& displays);
// Repairs what was preserved; every error of the stop joined with "; ".
std::optional<std::string> restore_windows_to_physical(WindowTransferPlan plan,
                                                       const display::DisplayList& displays);

}  // namespace vorn::window_migration
