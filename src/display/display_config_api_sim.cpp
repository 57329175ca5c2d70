/*
 * Each call reads the simulated machine anew through machine(), which also applies an injected
 * failure, and answers from that one snapshot. The path numbers come from the order of
 * active_monitors, which the size call and the query share. The machine may change between two
 * calls, so sizes obtained earlier can be too small for a later query, which then reports an
 * insufficient buffer as Windows does.
 */
#include <atomic>
#include <cstdio>
#include <string>

#include "core/utf.h"
#include "display/display_config_api.h"
#include "sim/live_state.h"

// The display-configuration calls answered from the simulated machine. Every plugged monitor
// is one active path; path n has its source mode at index 2n and its target mode at 2n + 1.
// Fault knobs: "fail.<call>" (see sim/live_state.h) for each call ("SetupDiGetClassDevsW" for
// the monitor details), and per path n
// "path<n>.source_mode_index", "path<n>.target_mode_index" (the index reported instead) and
// "path<n>.zero_active_size" (the target mode reports a 0x0 active size).

namespace vorn::display::api {
namespace {

constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorGenFailure = 31;

// The machine as one call sees it, or the Win32 code the call fails with: its injected
// failure, or ERROR_GEN_FAILURE when the simulated machine is unusable (the reason goes to
// standard error once, since no Windows code describes it).
std::expected<sim::Machine, std::uint32_t> machine(std::string_view call) {
  auto state = sim::read_machine();
  if (!state) {
    static std::atomic<bool> reported = false;
    // exchange returns the earlier value, so just the first caller prints, even when several
    // threads fail at once.
    if (!reported.exchange(true)) std::fprintf(stderr, "%s\n", state.error().message.c_str());
    return std::unexpected(kErrorGenFailure);
  }
  // The injected failure is looked up in the state just read, so an unusable machine takes
  // precedence over it.
  if (auto failure = sim::take_call_failure(*state, call)) return std::unexpected(*failure);
  return std::move(*state);
}

// The plugged monitors in machine order; the position in the result is the path number, so
// unplugging one moves the later ones down. The pointers lead into `m`, which must outlive them. A
// monitor whose adapter index is out of range is left out, which is what lets luid_of index
// without a check.
std::vector<const sim::Monitor*> active_monitors(const sim::Machine& m) {
  std::vector<const sim::Monitor*> active;
  for (const sim::Monitor& monitor : m.monitors)
    if (monitor.plugged && monitor.adapter < m.adapters.size()) active.push_back(&monitor);
  return active;
}

AdapterLuid luid_of(const sim::Machine& m, const sim::Monitor& monitor) {
  const sim::Luid luid = m.adapters[monitor.adapter].luid;
  return {luid.low, luid.high};
}

// Rotation counts quarter turns, so the odd values 1 and 3 swap width and height: a 1920x1080 mode
// with rotation 1 covers 1080x1920 on the desktop.
bool quarter_turn(const sim::Monitor& monitor) { return monitor.rotation % 2 == 1; }

std::uint32_t desktop_width(const sim::Monitor& monitor) {
  return quarter_turn(monitor) ? monitor.current.height : monitor.current.width;
}
std::uint32_t desktop_height(const sim::Monitor& monitor) {
  return quarter_turn(monitor) ? monitor.current.width : monitor.current.height;
}

// The value of the path's knob if it is set, else the actual one. For path 1 and
// "source_mode_index" the knob is "path1.source_mode_index".
std::uint32_t reported(const sim::Machine& m, std::size_t path, std::string_view field,
                       std::uint32_t actual) {
  const auto value = sim::knob(m, "path" + std::to_string(path) + "." + std::string(field));
  return value ? static_cast<std::uint32_t>(*value) : actual;
}

// The id alone is not enough: the adapter must match too, since ids are told apart per adapter.
// The result points into `m`, or is null when no active monitor fits.
const sim::Monitor* find_active(const sim::Machine& m, AdapterLuid adapter, auto&& matches) {
  for (const sim::Monitor* monitor : active_monitors(m))
    if (luid_of(m, *monitor) == adapter && matches(*monitor)) return monitor;
  return nullptr;
}

std::u16string units(std::string_view text) { return core::utf8_to_utf16(text); }

}  // namespace

std::uint32_t get_display_config_buffer_sizes(std::uint32_t& path_count,
                                              std::uint32_t& mode_count) {
  auto m = machine("GetDisplayConfigBufferSizes");
  if (!m) return m.error();
  const auto paths = static_cast<std::uint32_t>(active_monitors(*m).size());
  path_count = paths;
  // One source and one target mode per path: three monitors give 3 paths and 6 modes.
  mode_count = 2 * paths;
  return kErrorSuccess;
}

std::uint32_t query_display_config(std::span<PathInfo> paths, std::uint32_t& path_count,
                                   std::span<ModeInfo> modes, std::uint32_t& mode_count) {
  auto m = machine("QueryDisplayConfig");
  if (!m) return m.error();
  const auto active = active_monitors(*m);
  // Checked before anything is written, so on this error the arrays and both counts keep what the
  // caller had in them.
  if (paths.size() < active.size() || modes.size() < 2 * active.size())
    return kErrorInsufficientBuffer;
  for (std::size_t n = 0; n < active.size(); ++n) {
    const sim::Monitor& monitor = *active[n];
    const AdapterLuid luid = luid_of(*m, monitor);
    // Path 0 uses modes 0 and 1, path 1 uses modes 2 and 3.
    const auto source_index = static_cast<std::uint32_t>(2 * n);
    ModeInfo& source = modes[source_index];
    // Assigning a whole new entry also resets the fields that are not named, so nothing left in
    // the caller's array shows through.
    source = {.info_type = kModeInfoTypeSource, .id = monitor.source_id, .adapter = luid};
    source.source_width = desktop_width(monitor);
    source.source_height = desktop_height(monitor);
    source.position_x = monitor.x;
    source.position_y = monitor.y;
    ModeInfo& target = modes[source_index + 1];
    target = {.info_type = kModeInfoTypeTarget, .id = monitor.target_id, .adapter = luid};
    const bool zero =
        sim::knob(*m, "path" + std::to_string(n) + ".zero_active_size").value_or(0) != 0;
    // The signal size stays unrotated, unlike the source size above; a turned monitor therefore
    // has its sides swapped between the two entries.
    target.active_width = zero ? 0 : monitor.current.width;
    target.active_height = zero ? 0 : monitor.current.height;
    PathInfo& path = paths[n];
    path.source_adapter = luid;
    path.source_id = monitor.source_id;
    // A knob changes only the index in the path. The mode entry stays in its place, so a caller's
    // handling of a wrong or out-of-range index can be tried.
    path.source_mode_index = reported(*m, n, "source_mode_index", source_index);
    path.target_adapter = luid;
    path.target_id = monitor.target_id;
    path.target_mode_index = reported(*m, n, "target_mode_index", source_index + 1);
    // The Windows constants start at 1, so 0 to 3 quarter turns become 1 to 4; rotation 3 gives
    // kRotationRotate270.
    path.rotation = kRotationIdentity + monitor.rotation;
    path.refresh_numerator = monitor.current.refresh_numerator;
    path.refresh_denominator = monitor.current.refresh_denominator;
  }
  path_count = static_cast<std::uint32_t>(active.size());
  mode_count = static_cast<std::uint32_t>(2 * active.size());
  return kErrorSuccess;
}

std::uint32_t get_source_name(AdapterLuid adapter, std::uint32_t source_id,
                              std::u16string& gdi_device_name) {
  auto m = machine("DisplayConfigGetDeviceInfo(source)");
  if (!m) return m.error();
  const auto* monitor =
      find_active(*m, adapter, [&](const sim::Monitor& x) { return x.source_id == source_id; });
  if (!monitor) return kErrorInvalidParameter;
  gdi_device_name = units(monitor->gdi_device_name);
  return kErrorSuccess;
}

std::uint32_t get_target_name(AdapterLuid adapter, std::uint32_t target_id, TargetName& name) {
  auto m = machine("DisplayConfigGetDeviceInfo(target)");
  if (!m) return m.error();
  const auto* monitor =
      find_active(*m, adapter, [&](const sim::Monitor& x) { return x.target_id == target_id; });
  if (!monitor) return kErrorInvalidParameter;
  name.connector_instance = monitor->connector_instance;
  name.friendly_name = units(monitor->friendly_name);
  name.monitor_device_path = units(monitor->device_path);
  return kErrorSuccess;
}

std::uint32_t get_adapter_name(AdapterLuid adapter, std::u16string& adapter_device_path) {
  auto m = machine("DisplayConfigGetDeviceInfo(adapter)");
  if (!m) return m.error();
  // Searches the adapters themselves, not the active monitors, so an adapter with nothing plugged
  // in is found as well.
  for (const sim::Adapter& a : m->adapters) {
    if (a.luid.low != adapter.low || a.luid.high != adapter.high) continue;
    adapter_device_path = units(a.device_path);
    return kErrorSuccess;
  }
  return kErrorInvalidParameter;
}

bool enum_current_settings(const std::u16string& gdi_device_name, DeviceMode& mode) {
  auto m = machine("EnumDisplaySettingsExW");
  if (!m) return false;
  // The simulated names are UTF-8, so the argument is converted once; the comparison is exact,
  // including case.
  const std::string name = core::utf16_to_utf8(gdi_device_name);
  for (const sim::Monitor* monitor : active_monitors(*m)) {
    if (monitor->gdi_device_name != name) continue;
    mode.position_x = monitor->x;
    mode.position_y = monitor->y;
    mode.pels_width = desktop_width(*monitor);
    mode.pels_height = desktop_height(*monitor);
    mode.display_orientation = monitor->rotation;
    // Whole hertz, rounded down: 60000/1001 gives 59. A zero denominator gives 0 instead of a
    // division by zero.
    mode.display_frequency =
        monitor->current.refresh_denominator == 0
            ? 0
            : monitor->current.refresh_numerator / monitor->current.refresh_denominator;
    return true;
  }
  return false;
}

MonitorDetails read_monitor_details(const std::u16string& monitor_device_path) {
  MonitorDetails details;
  auto m = machine("SetupDiGetClassDevsW");
  // A failed call and an unknown path look the same to the caller: no EDID bytes and no instance
  // id.
  if (!m) return details;
  const std::string path = core::utf16_to_utf8(monitor_device_path);
  for (const sim::Monitor* monitor : active_monitors(*m)) {
    if (monitor->device_path != path) continue;
    details.edid = monitor->edid;
    // An empty id is reported as absent, not as an empty text.
    if (!monitor->instance_id.empty()) details.instance_id = units(monitor->instance_id);
    break;
  }
  return details;
}

}  // namespace vorn::display::api
