/*
 * Ends the window scanners of a session, picks the windows to bring back from the virtual
 * displays, moves them and gathers what went wrong as text. A WindowTransferPlan carries the state
 * through three stages in order: stop_window_scanner builds it, transfer_windows_from_virtual
 * empties its window lists and adds to its preserved records, and restore_windows_to_physical
 * repairs those records and joins the errors. Failures are collected in the plan instead of ending
 * a stage, so the remaining groups and windows still get their turn.
 */
#include "window_migration/window_transfer.h"

#include <algorithm>

#include "core/ascii.h"
#include "window_migration/window_placement.h"

namespace vorn::window_migration {
namespace {

std::string group_text(std::uint32_t group_id, std::string_view detail) {
  return "group " + std::to_string(group_id) + std::string(detail);
}

// The group's windows as this stop chooses them: its history is emptied either way.
std::vector<TrackedWindow> candidates(WindowTransferPlan& plan, GroupMigration& group,
                                      const display::Display* virtual_display, bool rollback) {
  WindowApi& api = *plan.env.api;
  Hmonitor monitor = 0;
  if (virtual_display != nullptr) {
    monitor = api.monitor_from_rect(virtual_display->rect, win32::kMonitorDefaultToNull);
    // A listed display with no monitor at its rectangle is an error; a null virtual_display is
    // not, though both leave the monitor unknown.
    if (monitor == 0)
      plan.errors.push_back(
          group_text(group.group_id, " selection: " + not_attached("stop virtual source")));
  }
  const bool known = monitor != 0;
  std::vector<TrackedWindow> history;
  {
    // The lock covers just the check and the exchange, so the window calls below run without it. A
    // poisoned history is reported and still used.
    std::lock_guard<std::mutex> lock(group.migration.history->lock);
    if (group.migration.history->poisoned)
      plan.errors.push_back(group_text(group.group_id, " history lock was poisoned"));
    history = std::exchange(group.migration.history->windows, {});
  }
  // A rollback takes back moved windows alone, so it stays with the history. Otherwise a known
  // monitor is enumerated, which can also find windows the history does not hold; the history is
  // the fallback when that fails.
  if (rollback || !known) return select_windows_to_transfer(api, history, rollback, known, monitor);
  auto on_virtual = enumerate_monitor_windows(api, monitor, true);
  if (on_virtual) return std::move(*on_virtual);
  plan.errors.push_back(group_text(group.group_id, " enumeration: " + on_virtual.error()));
  return select_windows_to_transfer(api, history, false, known, monitor);
}

// The result points into `resolved` or into `displays`, so both must outlive its use. When the
// target does not resolve, the first primary display that is not virtual stands in; null means
// there is none.
const display::Display* transfer_destination(const display::DisplayList& displays,
                                             const std::string& target_id,
                                             std::optional<display::Display>& resolved) {
  if (auto target = display::resolve_physical_display(displays, target_id)) {
    resolved = std::move(*target);
    return &*resolved;
  }
  auto primary = std::ranges::find_if(
      displays, [](const display::Display& d) { return d.primary && !d.virtual_display; });
  return primary == displays.end() ? nullptr : &*primary;
}

}  // namespace

std::vector<TrackedWindow> select_windows_to_transfer(WindowApi& api,
                                                      const std::vector<TrackedWindow>& history,
                                                      bool rollback, bool known,
                                                      Hmonitor virtual_monitor) {
  std::vector<TrackedWindow> selected;
  for (const TrackedWindow& window : history) {
    if (!window.moved || !is_same_window(api, window)) continue;
    const Hmonitor on = api.monitor_from_window(window.hwnd, win32::kMonitorDefaultToNull);
    const bool on_virtual = known && on == virtual_monitor;
    // A rollback also takes windows that are on no monitor (0); with an unknown monitor, 0 is the
    // one sign left. With virtual monitor 7 known, a window on 0 is chosen in a rollback and
    // skipped otherwise.
    if (rollback ? (on == 0 || on_virtual) : (known ? on_virtual : on == 0))
      selected.push_back(window);
  }
  return selected;
}

WindowTransferPlan stop_window_scanner(const WindowEnvironment& env,
                                       std::vector<GroupMigration> groups, bool rollback) {
  WindowTransferPlan plan{.transfers = {}, .errors = {}, .preserved = std::nullopt, .env = env};
  // All scanners are asked first and end side by side; the joins then go in group order.
  for (GroupMigration& group : groups) signal_scanner_stop(group.migration);
  for (GroupMigration& group : groups) {
    for (const std::string& error : stop_and_join_scanner(group.migration))
      plan.errors.push_back(group_text(group.group_id, " scanner: " + error));
  }
  // A loop of its own after the joins, so no group's claims are released while another group's
  // scanner is still to be joined.
  for (GroupMigration& group : groups) release_all_window_claims(group.migration.token);

  display::DisplayList displays;
  // A failed read leaves `displays` empty: no snapshot is taken, no virtual display is found, and
  // each group is left with its moved windows that are on no monitor.
  if (auto read = env.read_displays(); !read) {
    plan.errors.push_back("stop topology: " + read.error().message());
  } else {
    displays = std::move(*read);
  }
  if (!displays.empty()) {
    if (auto preserved = snapshot_physical_windows(env, displays))
      plan.preserved = std::move(*preserved);
    else
      plan.errors.push_back("physical snapshot: " + preserved.error());
  }

  std::vector<WindowKey> selected;
  for (GroupMigration& group : groups) {
    const display::Display* virtual_display = nullptr;
    if (const auto& id = group.migration.virtual_source_id) {
      auto it = std::ranges::find_if(displays, [&](const display::Display& d) {
        return d.virtual_display && core::ascii_equal_ignoring_case(d.id, *id);
      });
      if (it != displays.end()) virtual_display = &*it;
    }
    std::vector<TrackedWindow> windows = candidates(plan, group, virtual_display, rollback);
    std::erase_if(windows, [&](const TrackedWindow& w) {
      const WindowKey key = WindowKey::of(w);
      // `selected` spans the groups, so a window found by two of them goes to the earlier one and
      // is moved once.
      if (std::ranges::find(selected, key) != selected.end()) return true;
      selected.push_back(key);
      return false;
    });
    const std::optional<Rect> shown =
        virtual_display ? std::optional(virtual_display->rect) : std::nullopt;
    for (const TrackedWindow& window : windows)
      log_window_state(*env.api, "stop-selected", window, shown);
    plan.transfers.push_back({group.target_id, std::move(windows), group.group_id});
  }
  return plan;
}

void transfer_windows_from_virtual(WindowTransferPlan& plan, const display::DisplayList& displays) {
  WindowApi& api = *plan.env.api;
  for (GroupTransfer& transfer : plan.transfers) {
    std::vector<TrackedWindow> windows = std::exchange(transfer.windows, {});
    if (windows.empty()) continue;
    std::optional<display::Display> resolved;
    const display::Display* destination =
        transfer_destination(displays, transfer.target_id, resolved);
    if (destination == nullptr) {
      plan.errors.push_back(
          group_text(transfer.group_id, " target and primary display are unavailable"));
      continue;
    }
    const auto n = static_cast<std::uint32_t>(windows.size());
    // The test comes before the decrement, so the unsigned index ends cleanly: n = 3 visits 2, 1,
    // 0. It also goes into the target rectangle and must stay the window's place in the list.
    for (std::uint32_t i = n; i-- > 0;) {
      const TrackedWindow& window = windows[i];
      log_window_state(api, "transfer-before", window, destination->rect);
      if (is_same_window(api, window)) {
        auto d = default_window_target(api, destination->rect, plan.env.read_displays);
        std::optional<std::string> error;
        if (!d) {
          error = std::move(d.error());
        } else {
          const Rect target = target_rect_for_window(window, *d, i, n);
          auto goal = goal_for_window(api, window, target, *d);
          if (!goal) {
            error = std::move(goal.error());
          } else if (Observed placed =
                         place_window(api, *plan.env.clock, window, target, *d, *goal);
                     !placed) {
            error = std::move(placed.error());
          }
        }
        // A window that could not be placed is not preserved, and the loop goes on with the next
        // one.
        if (error) {
          plan.errors.push_back(group_text(transfer.group_id, " transfer: " + *error));
          continue;
        }
      }
      // Taken after the move, so the record holds the window's place on the destination for the
      // later repair. A window gone by now gives an empty record and no error.
      auto record = preserve_window(plan.env, window, *destination, displays);
      if (!record) {
        plan.errors.push_back(
            group_text(transfer.group_id, " transfer snapshot: " + record.error()));
      } else if (*record) {
        if (!plan.preserved) plan.preserved.emplace();
        plan.preserved->push_back(std::move(**record));
      }
    }
  }
}

std::optional<std::string> restore_windows_to_physical(WindowTransferPlan plan,
                                                       const display::DisplayList& displays) {
  if (plan.preserved) {
    if (auto error = repair_preserved_windows(plan.env, *plan.preserved, displays))
      plan.errors.push_back("physical restore: " + *error);
  }
  if (plan.errors.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& error : plan.errors) {
    if (!joined.empty()) joined += "; ";
    joined += error;
  }
  return joined;
}

}  // namespace vorn::window_migration
