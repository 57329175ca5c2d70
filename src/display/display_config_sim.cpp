/*
 * Answers the display-configuration interface from a simulated machine kept by the sim library, so
 * display code can run without real monitors. Read calls take a fresh snapshot through machine(),
 * look up a monitor by adapter and id or by GDI name, and translate its state into Windows-shaped
 * records. Changing calls edit the shared machine inside sim::modify_machine callbacks.
 * change_mode checks a request, then applies it, stages it as knobs for apply_staged, or hands it
 * to DelayedModeSwitches, whose threads apply it later through the same apply_mode. No snapshot is
 * kept between calls, so two calls in a row may see different topologies.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/utf.h"
#include "display/display_config.h"
#include "display/internal/system_display_config.h"
#include "platform/thread_name.h"
#include "sim/live_state.h"

// The display-configuration calls answered from the simulated machine.
//
// Every plugged monitor is one active path; path n has its source mode at index 2n and its
// target mode at 2n + 1. Fault knobs: "fail.<call>" (see sim/live_state.h) for each call
// ("SetupDiGetClassDevsW" for the monitor details; a failing EnumDisplaySettingsExW just
// fails, a failing ChangeDisplaySettingsExW reports the knob's value as its status), and per
// path n "path<n>.source_mode_index", "path<n>.target_mode_index" (the index reported instead)
// and "path<n>.zero_active_size" (the target mode reports a 0x0 active size).
//
// EnumDisplaySettingsExW lists every mode of the monitor in each of the four orientations (the
// size exchanged for a quarter turn); a fractional rate is listed rounded (59.94 Hz as 60), or
// truncated (as 59) when the knob "gdi.truncated_refresh" is non-zero, and the current settings
// report the rate the same way. ChangeDisplaySettingsExW with CDS_UPDATEREGISTRY records the
// change in the machine's staged "registry" (the knobs "staged.<monitor>.<field>"), which the
// final call without a device applies at once; without it the change takes effect at once, or
// after "gdi.mode_delay_ms" milliseconds. SetDisplayConfig moves each path's monitor to its
// source mode's position.

namespace vorn::display {
namespace {

constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::int32_t kDispChangeFailed = -1;
constexpr std::int32_t kDispChangeBadMode = -2;
constexpr std::int32_t kDispChangeBadParam = -5;
// The members a listed mode marks as valid. Position is left out because a listed mode has none;
// current_settings adds kDmPosition.
constexpr std::uint32_t kModeFields =
    kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency | kDmDisplayOrientation;

// The machine as one call sees it, or the code the call fails with: its injected failure, or
// `unusable` when the simulated machine is unusable (the reason goes to standard error once,
// since no Windows code describes it).
std::expected<std::shared_ptr<const sim::Machine>, std::uint32_t> machine(
    std::string_view call, std::uint32_t unusable = kErrorGenFailure) {
  auto state = sim::read_machine_snapshot();
  if (!state) {
    static std::atomic<bool> reported = false;
    if (!reported.exchange(true)) std::fprintf(stderr, "%s\n", state.error().message.c_str());
    return std::unexpected(unusable);
  }
  // Comes after the snapshot because the injected failures are looked up in the machine itself, so
  // an unusable machine wins over an injected failure.
  if (auto failure = sim::take_call_failure(**state, call)) return std::unexpected(*failure);
  // Hands over the shared pointer, so references into the machine stay valid while the caller
  // holds the result.
  return std::move(*state);
}

using sim::active_monitors;

AdapterLuid luid_of(const sim::Machine& m, const sim::Monitor& monitor) {
  const sim::Luid luid = m.adapters[monitor.adapter].luid;
  return {luid.low, luid.high};
}

// Rotation counts quarter turns: 1 and 3 exchange width and height, 0 and 2 keep them.
bool quarter_turn(const sim::Monitor& monitor) { return monitor.rotation % 2 == 1; }

// monitor.current holds the unrotated mode, so a 1920x1080 mode with rotation 1 gives a desktop
// 1080 wide and 1920 high.
std::uint32_t desktop_width(const sim::Monitor& monitor) {
  return quarter_turn(monitor) ? monitor.current.height : monitor.current.width;
}
std::uint32_t desktop_height(const sim::Monitor& monitor) {
  return quarter_turn(monitor) ? monitor.current.width : monitor.current.height;
}

// Builds the knob's key from the path number and field, and falls back to the computed value. For
// path 1 the real source index is 2; setting path1.source_mode_index to 9 reports 9 instead, with
// no range check, so an index beyond the mode array can be produced on purpose.
std::uint32_t reported(const sim::Machine& m, std::size_t path, std::string_view field,
                       std::uint32_t actual) {
  const auto value = sim::knob(m, "path" + std::to_string(path) + "." + std::string(field));
  return value ? static_cast<std::uint32_t>(*value) : actual;
}

// Adapter and id are compared together because source and target ids are unique per adapter, not
// across adapters.
const sim::Monitor* find_active(const sim::Machine& m, AdapterLuid adapter, auto&& matches) {
  for (const sim::Monitor* monitor : active_monitors(m))
    if (luid_of(m, *monitor) == adapter && matches(*monitor)) return monitor;
  return nullptr;
}

std::u16string units(std::string_view text) { return core::utf8_to_utf16(text); }

// A plugged monitor of `m` (a machine being changed, or a kept one) by its GDI name.
template <typename M>
auto find_by_device(M& m, const std::string& device) -> decltype(&m.monitors.front()) {
  // The return type follows M, so readers of a snapshot get a const pointer and modify_machine
  // callbacks an editable one.
  for (auto& monitor : m.monitors)
    if (monitor.plugged && monitor.gdi_device_name == device) return &monitor;
  return nullptr;
}

// Turns the exact rate into the whole number a DEVMODE carries: 60000/1001 gives (60000 + 500) /
// 1001 = 60 when rounded and 59 when truncated. A zero denominator lists as 0 instead of dividing.
std::uint32_t listed_hz(const sim::Machine& m, const sim::Mode& mode) {
  if (mode.refresh_denominator == 0) return 0;
  if (sim::knob(m, "gdi.truncated_refresh").value_or(0) != 0)
    return mode.refresh_numerator / mode.refresh_denominator;
  // Added in 64 bits, because a numerator near the 32-bit limit would wrap once half the
  // denominator is added.
  return static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(mode.refresh_numerator) + mode.refresh_denominator / 2) /
      mode.refresh_denominator);
}

// The monitor's modes as EnumDisplaySettingsExW(EDS_ROTATEDMODE) lists them.
std::vector<DeviceMode> listed_modes(const sim::Machine& m, const sim::Monitor& monitor) {
  std::vector<DeviceMode> out;
  // Orientation is the outer loop, so a caller's enumeration index is orientation * modes.size() +
  // mode. With three modes, index 4 is the second mode turned once.
  for (std::uint32_t orientation = 0; orientation < 4; ++orientation) {
    for (const sim::Mode& mode : monitor.modes) {
      const bool turned = orientation % 2 == 1;
      out.push_back(DeviceMode{0, 0, turned ? mode.height : mode.width,
                               turned ? mode.width : mode.height, orientation, listed_hz(m, mode),
                               32, kModeFields});
    }
  }
  return out;
}

// Uses the same turned size and listed_hz value as listed_modes, so settings read here can go back
// through change_mode and be found by mode_named, provided the current mode is in monitor.modes.
DeviceMode current_settings(const sim::Machine& m, const sim::Monitor& monitor) {
  return DeviceMode{monitor.x,
                    monitor.y,
                    desktop_width(monitor),
                    desktop_height(monitor),
                    monitor.rotation,
                    listed_hz(m, monitor.current),
                    32,
                    kModeFields | kDmPosition};
}

// The monitor mode a DEVMODE names, in the monitor's unrotated terms.
std::optional<sim::Mode> mode_named(const sim::Machine& m, const sim::Monitor& monitor,
                                    const DeviceMode& mode) {
  // Undoes the exchange made in listed_modes: 1080x1920 at orientation 1 matches the 1920x1080
  // mode. Rates are compared as listed, so with rounding a 59.94 Hz and a 60 Hz mode of one size
  // both read 60 and the earlier one in monitor.modes wins; with truncation they read 59 and 60
  // and stay apart.
  const bool turned = mode.display_orientation % 2 == 1;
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
std::int32_t apply_mode(const sim::Machine& m, sim::Monitor& monitor, const DeviceMode& mode) {
  // The width bit stands for the whole mode: height, frequency and orientation are taken along
  // with it, and their own bits are not consulted.
  if (mode.fields & kDmPelsWidth) {
    std::optional<sim::Mode> named = mode_named(m, monitor, mode);
    // mode_named looks just at whether the orientation is odd, so values above 3 need their own
    // test before the narrowing below. Returning here leaves the monitor untouched, position
    // included.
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

// Writes the same seven keys each time, so a second staged change for a monitor replaces the first
// instead of merging with it. Bits per pixel is not kept, as apply_mode does not use it.
void stage(sim::Machine& m, const sim::Monitor& monitor, const DeviceMode& mode) {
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

std::optional<DeviceMode> take_staged(sim::Machine& m, const sim::Monitor& monitor) {
  auto field = [&](std::string_view name) {
    const std::string key = staged_knob(monitor, name);
    const auto value = sim::knob(m, key);
    m.knobs.erase(key);
    return value;
  };
  const auto fields = field("fields");
  DeviceMode mode;
  mode.position_x = static_cast<std::int32_t>(field("x").value_or(0));
  mode.position_y = static_cast<std::int32_t>(field("y").value_or(0));
  mode.pels_width = static_cast<std::uint32_t>(field("width").value_or(0));
  mode.pels_height = static_cast<std::uint32_t>(field("height").value_or(0));
  mode.display_frequency = static_cast<std::uint32_t>(field("frequency").value_or(0));
  mode.display_orientation = static_cast<std::uint32_t>(field("orientation").value_or(0));
  // Tested after the other fields are read, because each read also erases its key; returning
  // earlier would leave stray staged knobs behind. The presence of "fields" marks a staged change,
  // since zero is a valid value for a position.
  if (!fields) return std::nullopt;
  mode.fields = static_cast<std::uint32_t>(*fields);
  return mode;
}

std::int32_t apply_staged() {
  std::int32_t status = kDispChangeSuccessful;
  auto changed = sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    for (sim::Monitor& monitor : m.monitors) {
      const std::optional<DeviceMode> staged = take_staged(m, monitor);
      // After a first failure the remaining monitors still have their staged knobs taken, but not
      // applied, so nothing stale waits for a later commit. The callback succeeds either way, and
      // the first failing status is the one returned.
      if (staged && status == kDispChangeSuccessful) status = apply_mode(m, monitor, *staged);
    }
    return {};
  });
  return changed ? status : kDispChangeFailed;
}

// The mode switches that land a moment after the call reports success, as on Windows. Each one
// applies only to the simulated root it was made in, so one still waiting when its test's root
// is gone changes no other; the process's end stops and joins those still waiting.
class DelayedModeSwitches {
 public:
  DelayedModeSwitches() = default;
  DelayedModeSwitches(const DelayedModeSwitches&) = delete;
  DelayedModeSwitches& operator=(const DelayedModeSwitches&) = delete;
  ~DelayedModeSwitches() {
    // pending_ is declared before wait_mutex_ and wake_, so as a member it would be destroyed
    // after them, while its threads might still be waiting on them. The local vector goes first,
    // joining its threads while those members exist.
    std::vector<Pending> pending;
    {
      std::lock_guard lock(mutex_);
      pending.swap(pending_);
    }
    // Asks every thread to stop before the first join, so they wind down together and not one
    // after another.
    for (Pending& p : pending) p.thread.request_stop();
  }

  void schedule(std::string device, DeviceMode mode, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    // Erasing an entry joins its thread. The flag is the last thing a thread sets, so the join is
    // brief, and these threads do not take mutex_, so joining under the lock cannot deadlock.
    std::erase_if(pending_, [](const Pending& p) { return p.done->load(); });
    // Shared by the entry and its thread, because entries move when the vector grows while the
    // thread needs a flag at a fixed place.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The root is captured while the lambda is built on the calling thread, so it is the root of
    // the request and not the one current when the new thread gets to run.
    pending_.push_back(
        {done, std::jthread([this, root = sim::sim_root(), device = std::move(device), mode, delay,
                             done](std::stop_token stop) {
           platform::set_current_thread_name("vorn-sim-mode");
           if (wait(stop, delay) && sim::sim_root() == root) switch_mode(device, mode);
           done->store(true);
         })});
  }

 private:
  struct Pending {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  // True once `delay` has passed, false when the process's end stopped the wait.
  bool wait(std::stop_token stop, std::chrono::milliseconds delay) {
    // The wait releases this mutex while it sleeps, so several delays run side by side.
    std::unique_lock lock(wait_mutex_);
    // Nothing notifies wake_ and the predicate stays false, so the wait ends by timeout or by the
    // stop token. A plain sleep would hold up process exit for the rest of the delay.
    wake_.wait_for(lock, stop, delay, [] { return false; });
    // wait_for returns the predicate's value, false in both cases, so the token has to tell them
    // apart.
    return !stop.stop_requested();
  }

  static void switch_mode(const std::string& device, const DeviceMode& mode) {
    (void)sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
      // Looks the monitor up again by name, since it may have been unplugged during the delay. The
      // status is dropped because the caller already has its answer.
      if (sim::Monitor* monitor = find_by_device(m, device)) (void)apply_mode(m, *monitor, mode);
      return {};
    });
  }

  std::mutex mutex_;
  std::vector<Pending> pending_;
  std::mutex wait_mutex_;
  std::condition_variable_any wake_;
};

DelayedModeSwitches& delayed_mode_switches() {
  static DelayedModeSwitches switches;
  return switches;
}

// Decides in one modify_machine callback what becomes of the request and passes the outcome out
// through status and delay_ms. A rejection still returns success from the callback, because a
// failed callback is reported as kDispChangeFailed and would hide the specific code.
std::int32_t change_mode(const std::string& device, const DeviceMode& mode, std::uint32_t flags) {
  const bool to_registry = (flags & kCdsUpdateRegistry) != 0;
  std::int32_t status = kDispChangeSuccessful;
  std::int64_t delay_ms = 0;
  auto checked = sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    sim::Monitor* monitor = find_by_device(m, device);
    if (!monitor) {
      status = kDispChangeBadParam;
      return {};
    }
    // Made before staging or delaying, so an unknown size or rate is refused by this call and not
    // at a later moment. A change without the width bit, such as a move, skips it.
    if ((mode.fields & kDmPelsWidth) && !mode_named(m, *monitor, mode)) {
      status = kDispChangeBadMode;
      return {};
    }
    if (to_registry) {
      stage(m, *monitor, mode);
      return {};
    }
    delay_ms = sim::knob(m, "gdi.mode_delay_ms").value_or(0);
    // With a delay the monitor is left alone for now and status stays successful; delay_ms carries
    // the wait out to the scheduling step.
    if (delay_ms <= 0) status = apply_mode(m, *monitor, mode);
    return {};
  });
  if (!checked) return kDispChangeFailed;
  if (status == kDispChangeSuccessful && !to_registry && delay_ms > 0) {
    // Windows reports success at once and switches the mode a moment later.
    delayed_mode_switches().schedule(device, mode, std::chrono::milliseconds(delay_ms));
  }
  return status;
}

// Has no data of its own; the state lives in the simulated machine. Output parameters are written
// after the last check, so a failing call leaves them as they were.
class SimulatedDisplayConfig final : public internal::SystemDisplayConfig {
 public:
  std::uint32_t get_display_config_buffer_sizes(std::uint32_t& path_count,
                                                std::uint32_t& mode_count) override {
    auto state = machine("GetDisplayConfigBufferSizes");
    if (!state) return state.error();
    const sim::Machine& m = **state;
    const auto paths = static_cast<std::uint32_t>(active_monitors(m).size());
    path_count = paths;
    // Must agree with what query_display_config pushes: two active monitors give 2 paths and 4
    // modes.
    mode_count = 2 * paths;
    return kErrorSuccess;
  }

  std::uint32_t query_display_config(std::uint32_t path_capacity, std::uint32_t mode_capacity,
                                     DisplayConfig& config) override {
    auto state = machine("QueryDisplayConfig");
    if (!state) return state.error();
    const sim::Machine& m = **state;
    const auto active = active_monitors(m);
    // The caller's capacities come from an earlier snapshot. If a monitor was plugged in since,
    // capacities of 1 and 2 meet two active monitors, and this code tells the caller to ask for
    // the sizes again.
    if (path_capacity < active.size() || mode_capacity < 2 * active.size())
      return kErrorInsufficientBuffer;
    DisplayConfig filled;
    for (std::size_t n = 0; n < active.size(); ++n) {
      const sim::Monitor& monitor = *active[n];
      const AdapterLuid luid = luid_of(m, monitor);
      const auto source_index = static_cast<std::uint32_t>(2 * n);
      ModeInfo source{.info_type = kModeInfoTypeSource, .id = monitor.source_id, .adapter = luid};
      // The source mode is the desktop surface and therefore turned; the target mode below keeps
      // the unrotated size.
      source.source_width = desktop_width(monitor);
      source.source_height = desktop_height(monitor);
      source.position_x = monitor.x;
      source.position_y = monitor.y;
      ModeInfo target{.info_type = kModeInfoTypeTarget, .id = monitor.target_id, .adapter = luid};
      const bool zero =
          sim::knob(m, "path" + std::to_string(n) + ".zero_active_size").value_or(0) != 0;
      target.active_width = zero ? 0 : monitor.current.width;
      target.active_height = zero ? 0 : monitor.current.height;
      // The push order must stay source, then target, since the path's indexes are computed as
      // source_index and source_index + 1.
      filled.modes.push_back(source);
      filled.modes.push_back(target);
      PathInfo path;
      path.source_adapter = luid;
      path.source_id = monitor.source_id;
      path.source_mode_index = reported(m, n, "source_mode_index", source_index);
      path.target_adapter = luid;
      path.target_id = monitor.target_id;
      path.target_mode_index = reported(m, n, "target_mode_index", source_index + 1);
      // Display-configuration rotations count from identity and the monitor's quarter turns from
      // zero, hence the offset.
      path.rotation = kRotationIdentity + monitor.rotation;
      path.refresh_numerator = monitor.current.refresh_numerator;
      path.refresh_denominator = monitor.current.refresh_denominator;
      filled.paths.push_back(path);
    }
    config = std::move(filled);
    return kErrorSuccess;
  }

  std::uint32_t get_source_name(AdapterLuid adapter, std::uint32_t source_id,
                                std::u16string& gdi_device_name) override {
    auto state = machine("DisplayConfigGetDeviceInfo(source)");
    if (!state) return state.error();
    const sim::Machine& m = **state;
    const auto* monitor =
        find_active(m, adapter, [&](const sim::Monitor& x) { return x.source_id == source_id; });
    if (!monitor) return kErrorInvalidParameter;
    gdi_device_name = units(monitor->gdi_device_name);
    return kErrorSuccess;
  }

  std::uint32_t get_target_name(AdapterLuid adapter, std::uint32_t target_id,
                                TargetName& name) override {
    auto state = machine("DisplayConfigGetDeviceInfo(target)");
    if (!state) return state.error();
    const sim::Machine& m = **state;
    const auto* monitor =
        find_active(m, adapter, [&](const sim::Monitor& x) { return x.target_id == target_id; });
    if (!monitor) return kErrorInvalidParameter;
    name.connector_instance = monitor->connector_instance;
    name.friendly_name = units(monitor->friendly_name);
    name.monitor_device_path = units(monitor->device_path);
    return kErrorSuccess;
  }

  std::uint32_t get_adapter_name(AdapterLuid adapter,
                                 std::u16string& adapter_device_path) override {
    auto state = machine("DisplayConfigGetDeviceInfo(adapter)");
    if (!state) return state.error();
    const sim::Machine& m = **state;
    // Searches the adapters themselves, so one without an active monitor is still found.
    for (const sim::Adapter& a : m.adapters) {
      if (a.luid.low != adapter.low || a.luid.high != adapter.high) continue;
      adapter_device_path = units(a.device_path);
      return kErrorSuccess;
    }
    return kErrorInvalidParameter;
  }

  bool enum_display_settings(const std::u16string& device, std::uint32_t mode_index, std::uint32_t,
                             DeviceMode& mode) override {
    auto state = machine("EnumDisplaySettingsExW");
    if (!state) return false;
    const sim::Machine& m = **state;
    const sim::Monitor* monitor = find_by_device(m, core::utf16_to_utf8(device));
    if (!monitor) return false;
    // Must precede the index test: ENUM_CURRENT_SETTINGS is the largest 32-bit value and would
    // count as past the end.
    if (mode_index == kEnumCurrentSettings) {
      mode = current_settings(m, *monitor);
      return true;
    }
    const std::vector<DeviceMode> modes = listed_modes(m, *monitor);
    // False past the last mode tells a caller counting up from 0 that the listing is over.
    if (mode_index >= modes.size()) return false;
    mode = modes[mode_index];
    return true;
  }

  std::int32_t change_display_settings(const std::u16string* device, const DeviceMode* mode,
                                       std::uint32_t flags) override {
    // These status codes are signed while machine() carries unsigned ones: -1 goes in as
    // 4294967295 and the cast below restores -1.
    auto m = machine("ChangeDisplaySettingsExW", static_cast<std::uint32_t>(kDispChangeFailed));
    if (!m) return static_cast<std::int32_t>(m.error());
    if (!device && !mode) return apply_staged();
    if (!device || !mode) return kDispChangeBadParam;
    return change_mode(core::utf16_to_utf8(*device), *mode, flags);
  }

  std::uint32_t set_display_config(const DisplayConfig& config, std::uint32_t flags) override {
    // Called for its failure code alone; the edit below works on the machine that modify_machine
    // supplies, not on this snapshot.
    if (auto m = machine("SetDisplayConfig"); !m) return m.error();
    constexpr std::uint32_t kSupplied = kSdcApply | kSdcUseSuppliedDisplayConfig;
    if ((flags & kSupplied) != kSupplied) return kErrorInvalidParameter;
    // Every index is checked before the machine is touched, so a bad one in the last path cannot
    // leave earlier monitors moved.
    for (const PathInfo& path : config.paths)
      if (path.source_mode_index >= config.modes.size()) return kErrorInvalidParameter;
    auto changed = sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
      for (const PathInfo& path : config.paths) {
        const ModeInfo& source = config.modes[path.source_mode_index];
        for (sim::Monitor& monitor : m.monitors) {
          const sim::Luid luid = m.adapters.at(monitor.adapter).luid;
          if (!monitor.plugged || monitor.target_id != path.target_id ||
              luid.low != path.target_adapter.low || luid.high != path.target_adapter.high)
            continue;
          // Position is all that is taken from the source mode; its size and the path's rotation
          // and rate are ignored.
          monitor.x = source.position_x;
          monitor.y = source.position_y;
        }
      }
      return {};
    });
    return changed ? kErrorSuccess : kErrorGenFailure;
  }

  MonitorDetails read_monitor_details(const std::u16string& monitor_device_path) override {
    MonitorDetails details;
    auto state = machine("SetupDiGetClassDevsW");
    // There is no code to return here, so a failure looks the same as a path that matches no
    // monitor: empty details.
    if (!state) return details;
    const sim::Machine& m = **state;
    const std::string path = core::utf16_to_utf8(monitor_device_path);
    for (const sim::Monitor* monitor : active_monitors(m)) {
      if (monitor->device_path != path) continue;
      details.edid = monitor->edid;
      if (!monitor->instance_id.empty()) details.instance_id = units(monitor->instance_id);
      break;
    }
    return details;
  }
};

}  // namespace

// display_config_win.cpp defines the same function, so a program links one of the two files and
// gets that backend. The object is built on first use and shared by all callers.
DisplayConfigApi& system_display_config() {
  static SimulatedDisplayConfig api;
  return api;
}

}  // namespace vorn::display
