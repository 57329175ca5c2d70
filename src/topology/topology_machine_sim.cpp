/*
 * Serves the backend's mode and topology calls from the simulated machine's state. Mode reads take
 * a new copy of the machine for each call, while changes run as a callback inside
 * sim::modify_machine. A mode change finds its monitor by device name, checks the requested mode
 * against the listed ones, and then stages it, applies it or leaves it to a delayed thread. Staged
 * changes stay in the machine's knobs between calls until a call with neither device nor mode
 * takes them out. A refused request is reported through a captured status, apart from a failure of
 * modify_machine itself.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "display/display_config_api.h"
#include "sim/live_state.h"
#include "topology/internal/topology_backend.h"

// The mode and topology calls answered from the simulated machine.
//
// EnumDisplaySettingsExW lists every mode of the monitor in each of the four orientations (the
// size exchanged for a quarter turn); a fractional rate is listed rounded (59.94 Hz as 60), or
// truncated (as 59) when the knob "gdi.truncated_refresh" is non-zero.
// ChangeDisplaySettingsExW with CDS_UPDATEREGISTRY records the change in the machine's staged
// "registry" (the knobs "staged.<monitor>.<field>"), which the final call without a device
// applies at once; without it the change takes effect at once, or after "gdi.mode_delay_ms"
// milliseconds. "fail.ChangeDisplaySettingsExW" makes calls report that status instead
// (DISP_CHANGE_FAILED is -1); "fail.SetDisplayConfig" likewise for SetDisplayConfig, which
// moves each path's monitor to its source mode's position.

namespace vorn::topology {
namespace {

constexpr std::int32_t kDispChangeFailed = -1;
constexpr std::int32_t kDispChangeBadMode = -2;
constexpr std::int32_t kDispChangeBadParam = -5;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorInvalidParameter = 87;
// The fields a listed mode carries. Position is left out because a listed mode has no place on the
// desktop; enum_current_mode adds it.
constexpr std::uint32_t kModeFields =
    kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency | kDmDisplayOrientation;

// The machine as one call sees it; nothing when the simulated machine is unusable (the reason
// goes to standard error once, since no Windows code describes it).
std::optional<sim::Machine> machine() {
  auto state = sim::read_machine();
  if (state) return std::move(*state);
  static std::atomic<bool> reported = false;
  // exchange returns the old value, so just the first caller prints, even when several threads
  // fail together.
  if (!reported.exchange(true)) std::fprintf(stderr, "%s\n", state.error().message.c_str());
  return std::nullopt;
}

// The status a call is set to fail with ("fail.<call>"), or `unusable` when there is no
// machine to answer it.
std::optional<std::uint32_t> injected_failure(std::string_view call, std::uint32_t unusable) {
  auto state = machine();
  // The caller passes the code to report here, because the mode calls and the configuration calls
  // use different status sets.
  if (!state) return unusable;
  return sim::take_call_failure(*state, call);
}

// Skips unplugged monitors even if their device name matches. The pointer points into `m` and is
// valid only as long as that machine and its monitor list stay in place.
sim::Monitor* find_by_device(sim::Machine& m, const std::string& device) {
  for (sim::Monitor& monitor : m.monitors)
    if (monitor.plugged && monitor.gdi_device_name == device) return &monitor;
  return nullptr;
}

// The refresh rate in whole hertz. For 60000/1001 rounding gives (60000 + 500) / 1001 = 60, and
// truncation gives 59. A zero denominator yields 0 instead of a division by zero, and the 64-bit
// sum cannot overflow for large numerators.
std::uint32_t listed_hz(const sim::Machine& m, const sim::Mode& mode) {
  if (mode.refresh_denominator == 0) return 0;
  if (sim::knob(m, "gdi.truncated_refresh").value_or(0) != 0)
    return mode.refresh_numerator / mode.refresh_denominator;
  return static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(mode.refresh_numerator) + mode.refresh_denominator / 2) /
      mode.refresh_denominator);
}

// The monitor's modes as EnumDisplaySettingsExW(EDS_ROTATEDMODE) lists them.
std::vector<DevMode> listed_modes(const sim::Machine& m, const sim::Monitor& monitor) {
  std::vector<DevMode> out;
  // Orientation is the outer loop, so a monitor with three modes has its unrotated ones at index 0
  // to 2 and the quarter-turned ones at 3 to 5.
  for (std::uint32_t orientation = 0; orientation < 4; ++orientation) {
    for (const sim::Mode& mode : monitor.modes) {
      // Orientations 1 and 3 are the quarter turns: a 1920x1080 mode is listed there as 1080x1920.
      const bool turned = orientation % 2 == 1;
      out.push_back(DevMode{0, 0, turned ? mode.height : mode.width,
                            turned ? mode.width : mode.height, orientation, listed_hz(m, mode), 32,
                            kModeFields});
    }
  }
  return out;
}

// The monitor mode a DEVMODE names, in the monitor's unrotated terms.
std::optional<sim::Mode> mode_named(const sim::Machine& m, const sim::Monitor& monitor,
                                    const DevMode& mode) {
  const bool turned = mode.display_orientation % 2 == 1;
  // The first match wins. With rounding, 60/1 and 60000/1001 are both listed as 60, so the order
  // of the monitor's modes decides between them.
  for (const sim::Mode& candidate : monitor.modes) {
    const std::uint32_t width = turned ? candidate.height : candidate.width;
    const std::uint32_t height = turned ? candidate.width : candidate.height;
    if (width == mode.pels_width && height == mode.pels_height &&
        listed_hz(m, candidate) == mode.display_frequency)
      return candidate;
  }
  return std::nullopt;
}

// Applies the fields of `mode` that dmFields names.
std::int32_t apply_mode(const sim::Machine& m, sim::Monitor& monitor, const DevMode& mode) {
  // The width bit stands for the whole mode: height, rate and orientation are then used without
  // looking at their own bits. A request without it can still move the monitor.
  if (mode.fields & kDmPelsWidth) {
    std::optional<sim::Mode> named = mode_named(m, monitor, mode);
    // mode_named looks only at whether the orientation is odd, so 5 would match like 1; the range
    // check refuses it. Both tests come before the first write, so a refused mode leaves the
    // position alone too.
    if (!named || mode.display_orientation > 3) return kDispChangeBadMode;
    monitor.current = *named;
    monitor.rotation = static_cast<std::uint8_t>(mode.display_orientation);
  }
  if (mode.fields & kDmPosition) {
    monitor.x = mode.position_x;
    monitor.y = mode.position_y;
  }
  return kDispChangeSuccessful;
}

std::string staged_knob(const sim::Monitor& monitor, std::string_view field) {
  return "staged." + monitor.name + "." + std::string(field);
}

// Stores each value whether or not `fields` names it, so staging the same monitor again replaces
// the earlier change completely. The "fields" entry also marks that something is staged.
void stage(sim::Machine& m, const sim::Monitor& monitor, const DevMode& mode) {
  const std::pair<std::string_view, std::int64_t> fields[] = {
      {"fields", mode.fields},
      {"x", mode.position_x},
      {"y", mode.position_y},
      {"width", mode.pels_width},
      {"height", mode.pels_height},
      {"frequency", mode.display_frequency},
      {"orientation", mode.display_orientation}};
  for (const auto& [name, value] : fields) m.knobs[staged_knob(monitor, name)] = value;
}

// Removes the staged change while reading it, so that it is applied at most once.
std::optional<DevMode> take_staged(sim::Machine& m, const sim::Monitor& monitor) {
  auto field = [&](std::string_view name) {
    const std::string key = staged_knob(monitor, name);
    const auto value = sim::knob(m, key);
    m.knobs.erase(key);
    return value;
  };
  const auto fields = field("fields");
  DevMode mode;
  mode.position_x = static_cast<std::int32_t>(field("x").value_or(0));
  mode.position_y = static_cast<std::int32_t>(field("y").value_or(0));
  mode.pels_width = static_cast<std::uint32_t>(field("width").value_or(0));
  mode.pels_height = static_cast<std::uint32_t>(field("height").value_or(0));
  mode.display_frequency = static_cast<std::uint32_t>(field("frequency").value_or(0));
  mode.display_orientation = static_cast<std::uint32_t>(field("orientation").value_or(0));
  // Tested only after all the keys have been erased, so no stray value stays behind for a later
  // change.
  if (!fields) return std::nullopt;
  mode.fields = static_cast<std::uint32_t>(*fields);
  return mode;
}

// Applies the staged changes of all monitors in one modification of the machine.
std::int32_t apply_staged() {
  std::int32_t status = kDispChangeSuccessful;
  auto changed = sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    for (sim::Monitor& monitor : m.monitors) {
      const std::optional<DevMode> staged = take_staged(m, monitor);
      // After the first failure the remaining changes are still taken out but no longer applied.
      // Monitors handled before the failure keep their new mode.
      if (staged && status == kDispChangeSuccessful) status = apply_mode(m, monitor, *staged);
    }
    return {};
  });
  return changed ? status : kDispChangeFailed;
}

// Checks a request and then stages, applies or delays it. The callback returns success even for a
// refused request and puts the reason in `status`; an error from modify_machine itself becomes
// kDispChangeFailed.
std::int32_t change_mode(const std::string& device, const DevMode& mode, std::uint32_t flags) {
  const bool to_registry = (flags & kCdsUpdateRegistry) != 0;
  std::int32_t status = kDispChangeSuccessful;
  std::int64_t delay_ms = 0;
  auto checked = sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    sim::Monitor* monitor = find_by_device(m, device);
    if (!monitor) {
      status = kDispChangeBadParam;
      return {};
    }
    // Checked before staging, so a size or rate the monitor does not list is refused by the
    // staging call and not first by the final apply.
    if ((mode.fields & kDmPelsWidth) && !mode_named(m, *monitor, mode)) {
      status = kDispChangeBadMode;
      return {};
    }
    if (to_registry) {
      stage(m, *monitor, mode);
      return {};
    }
    delay_ms = sim::knob(m, "gdi.mode_delay_ms").value_or(0);
    // With a positive delay nothing is changed here; the thread below applies the mode after the
    // lock-step part of the call is over.
    if (delay_ms <= 0) status = apply_mode(m, *monitor, mode);
    return {};
  });
  if (!checked) return kDispChangeFailed;
  if (status == kDispChangeSuccessful && !to_registry && delay_ms > 0) {
    // Windows reports success at once and switches the mode a moment later.
    std::thread([device, mode, delay_ms] {
      // The thread is detached and outlives this call, so it holds copies of the device name and
      // mode. It looks the monitor up again, since the one found above belonged to an earlier
      // modification, and does nothing if the monitor is gone by then.
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      (void)sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
        if (sim::Monitor* monitor = find_by_device(m, device)) (void)apply_mode(m, *monitor, mode);
        return {};
      });
    }).detach();
  }
  return status;
}

}  // namespace

namespace backend {

bool enum_display_mode(const std::string& device, std::uint32_t index, DevMode& mode) {
  auto m = machine();
  if (!m) return false;
  const sim::Monitor* monitor = find_by_device(*m, device);
  if (!monitor) return false;
  const std::vector<DevMode> modes = listed_modes(*m, *monitor);
  // An index past the end is how a caller counting up from 0 learns that the list is finished.
  if (index >= modes.size()) return false;
  mode = modes[index];
  return true;
}

bool enum_current_mode(const std::string& device, DevMode& mode) {
  auto m = machine();
  if (!m) return false;
  const sim::Monitor* monitor = find_by_device(*m, device);
  if (!monitor) return false;
  const bool turned = monitor->rotation % 2 == 1;
  // Reports the size as seen on the desktop: a 1920x1080 mode at rotation 1 is given as 1080x1920,
  // the form mode_named expects back.
  mode = DevMode{monitor->x,
                 monitor->y,
                 turned ? monitor->current.height : monitor->current.width,
                 turned ? monitor->current.width : monitor->current.height,
                 monitor->rotation,
                 listed_hz(*m, monitor->current),
                 32,
                 kModeFields | kDmPosition};
  return true;
}

std::int32_t change_display_settings(const std::string* device, const DevMode* mode,
                                     std::uint32_t flags) {
  // Comes before the arguments are looked at, so an injected failure also hits the final apply
  // call and leaves the staged changes where they are.
  if (auto failure = injected_failure("ChangeDisplaySettingsExW",
                                      static_cast<std::uint32_t>(kDispChangeFailed)))
    return static_cast<std::int32_t>(*failure);
  if (!device && !mode) return apply_staged();
  // Only both or neither may be null; one without the other is a bad parameter.
  if (!device || !mode) return kDispChangeBadParam;
  return change_mode(*device, *mode, flags);
}

std::uint32_t query_display_config(std::uint32_t path_capacity, std::uint32_t mode_capacity,
                                   DisplayConfig& config) {
  std::vector<display::api::PathInfo> paths(path_capacity);
  std::vector<display::api::ModeInfo> modes(mode_capacity);
  std::uint32_t path_count = 0;
  std::uint32_t mode_count = 0;
  const std::uint32_t status =
      display::api::query_display_config(paths, path_count, modes, mode_count);
  if (status != display::api::kErrorSuccess) return status;
  // Replaced only after success, so a failed query leaves the caller's configuration untouched.
  // The vectors are sized to capacity, and just the returned counts are copied.
  config = DisplayConfig{};
  for (std::uint32_t i = 0; i < path_count; ++i)
    config.paths.push_back(
        {paths[i].target_adapter, paths[i].target_id, paths[i].source_mode_index});
  for (std::uint32_t i = 0; i < mode_count; ++i)
    config.modes.push_back({modes[i].info_type, modes[i].position_x, modes[i].position_y});
  return status;
}

std::uint32_t set_display_config(const DisplayConfig& config, std::uint32_t flags) {
  if (auto failure = injected_failure("SetDisplayConfig", kErrorGenFailure)) return *failure;
  constexpr std::uint32_t kSupplied = kSdcApply | kSdcUseSuppliedDisplayConfig;
  // Both flags must be present; other flags are accepted and have no effect here.
  if ((flags & kSupplied) != kSupplied) return kErrorInvalidParameter;
  // All indices are checked before the machine is modified, so a single bad one moves no monitor.
  for (const ConfigPath& path : config.paths)
    if (path.source_mode_index >= config.modes.size()) return kErrorInvalidParameter;
  auto changed = sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    for (const ConfigPath& path : config.paths) {
      const ConfigMode& source = config.modes[path.source_mode_index];
      for (sim::Monitor& monitor : m.monitors) {
        const sim::Luid luid = m.adapters.at(monitor.adapter).luid;
        // A target id is matched together with both halves of its adapter's LUID, so equal ids on
        // two adapters are kept apart.
        if (!monitor.plugged || monitor.target_id != path.target_id ||
            luid.low != path.target_adapter.low || luid.high != path.target_adapter.high)
          continue;
        monitor.x = source.position_x;
        monitor.y = source.position_y;
      }
    }
    return {};
  });
  return changed ? display::api::kErrorSuccess : kErrorGenFailure;
}

}  // namespace backend
}  // namespace vorn::topology
