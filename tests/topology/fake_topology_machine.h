/*
 * Answers the display calls from public fields that a test fills in, and logs the changing calls
 * with their arguments. A mode change or configuration set that succeeds also edits `displays`, so
 * the next read_displays shows its effect, as code that polls for it expects. Status 0 means
 * success; with another status the rows stay as they were.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "display/display.h"
#include "topology/topology_machine.h"

namespace vorn::topology::testing_support {

// A machine whose answers the test sets: the display list each read returns, the modes each
// device lists, and the status each call reports. Every call is recorded.
class FakeTopologyMachine final : public TopologyMachine {
 public:
  struct ChangeCall {
    std::optional<std::string> device;  // none: the final apply
    std::optional<DevMode> mode;
    std::uint32_t flags = 0;
  };

  // What reads return; `before_read` may change it first (called with the read's number).
  display::DisplayList displays;
  std::optional<display::DisplayReadError> read_error;
  std::function<void(int read_number, bool with_details)> before_read;
  int reads = 0;

  std::map<std::string, std::vector<DevMode>> listed_modes;
  std::map<std::string, DevMode> current_modes;
  // Status per device for staging and mode calls, and of the final apply.
  std::map<std::string, std::int32_t> change_status;
  std::int32_t apply_status = 0;
  // A successful full-screen mode change resizes the device's row, as Windows would.
  bool switch_modes = true;
  std::vector<ChangeCall> changes;

  std::uint32_t buffer_sizes_status = 0;
  std::uint32_t query_status = 0;
  std::uint32_t target_name_status = 0;
  std::uint32_t set_config_status = 0;
  DisplayConfig config;                          // what QueryDisplayConfig returns
  std::vector<std::string> target_device_paths;  // per path of `config`
  // One entry per call here and in `set_flags`, at the same index, failed calls included.
  std::vector<DisplayConfig> set_calls;
  std::vector<std::uint32_t> set_flags;
  // A successful SetDisplayConfig moves the rows to the new source positions.
  bool move_on_set = true;

  std::expected<display::DisplayList, display::DisplayReadError> read_displays(
      bool with_details) override {
    // Counted before the hook runs, so the first read is number 1. The hook comes before the error
    // check and can set or clear `read_error` for this same read.
    ++reads;
    if (before_read) before_read(reads, with_details);
    if (read_error) return std::unexpected(*read_error);
    return displays;
  }

  bool enum_display_mode(const std::string& device, std::uint32_t index, DevMode& mode) override {
    const auto it = listed_modes.find(device);
    // False is how a caller counting up from 0 finds the end: with two listed modes, indexes 0 and
    // 1 succeed and 2 fails.
    if (it == listed_modes.end() || index >= it->second.size()) return false;
    mode = it->second[index];
    return true;
  }

  bool enum_current_mode(const std::string& device, DevMode& mode) override {
    const auto it = current_modes.find(device);
    if (it == current_modes.end()) return false;
    mode = it->second;
    return true;
  }

  std::int32_t change_display_settings(const std::string* device, const DevMode* mode,
                                       std::uint32_t flags) override {
    // Logged before the status is looked up, so refused calls count too. The values are copied
    // because the pointers need not outlive the call.
    changes.push_back({device ? std::optional(*device) : std::nullopt,
                       mode ? std::optional(*mode) : std::nullopt, flags});
    if (!device) return apply_status;
    const auto it = change_status.find(*device);
    const std::int32_t status = it == change_status.end() ? 0 : it->second;
    // Calls without the full-screen flag leave the rows alone, whatever their status.
    if (status == 0 && switch_modes && mode && (flags & kCdsFullscreen)) {
      for (display::Display& row : displays) {
        if (row.device_name != *device) continue;
        // The top left corner stays: a row at left 2560 given a 1280 wide mode ends at 3840.
        row.rect.right = row.rect.left + static_cast<std::int32_t>(mode->pels_width);
        row.rect.bottom = row.rect.top + static_cast<std::int32_t>(mode->pels_height);
        row.refresh_numerator = mode->display_frequency;
        row.refresh_denominator = 1;
      }
    }
    return status;
  }

  std::uint32_t get_display_config_buffer_sizes(std::uint32_t& path_count,
                                                std::uint32_t& mode_count) override {
    path_count = static_cast<std::uint32_t>(config.paths.size());
    mode_count = static_cast<std::uint32_t>(config.modes.size());
    return buffer_sizes_status;
  }

  std::uint32_t query_display_config(std::uint32_t, std::uint32_t, DisplayConfig& out) override {
    if (query_status == 0) out = config;
    return query_status;
  }

  std::uint32_t get_target_device_path(const ConfigPath& path,
                                       std::string& monitor_device_path) override {
    if (target_name_status != 0) return target_name_status;
    // The target id serves as the index into `target_device_paths`; `at` throws for an id past its
    // end.
    monitor_device_path = target_device_paths.at(path.target_id);
    return 0;
  }

  std::uint32_t set_display_config(const DisplayConfig& supplied, std::uint32_t flags) override {
    set_calls.push_back(supplied);
    set_flags.push_back(flags);
    if (set_config_status != 0 || !move_on_set) return set_config_status;
    for (const ConfigPath& path : supplied.paths) {
      // The index refers to the supplied modes, not to those of `config`, and must be in range.
      // `config` is not updated, so a later query still returns what the test put there.
      const ConfigMode& source = supplied.modes[path.source_mode_index];
      for (display::Display& row : displays) {
        if (!core::ascii_equal_ignoring_case(row.id, target_device_paths.at(path.target_id)))
          continue;
        const std::int32_t width = row.rect.right - row.rect.left;
        const std::int32_t height = row.rect.bottom - row.rect.top;
        // Only the position is taken from the source mode: a row {0, 0, 2560, 1440} moved to
        // (1920, 0) becomes {1920, 0, 4480, 1440}.
        row.rect = {source.position_x, source.position_y, source.position_x + width,
                    source.position_y + height};
        row.primary = source.position_x == 0 && source.position_y == 0;
      }
    }
    return 0;
  }
};

}  // namespace vorn::topology::testing_support
