/*
 * Carries out the driver host's monitor changes on the simulated machine's shared state. Adding
 * and removing each run inside a single sim::modify_machine call, so a monitor's ids, names and
 * position are chosen from the same state it is then added to. The connector index ties the two
 * together through virtual_monitor_name, and the process id stored in each monitor lets
 * desktops_changed pick out this host's own. That method keeps its last result between calls and
 * reads the machine again only when the stamp reports a change or cannot tell.
 */
#include "driver/sim_host/machine_topology.h"

#include <unistd.h>

#include <algorithm>
#include <set>

#include "sim/desktop_duplication.h"
#include "sim/live_state.h"

namespace vorn::driver::sim_host {
namespace {

constexpr NtStatus kStatusUnsuccessful = static_cast<NtStatus>(0xC0000001);
// Virtual targets are numbered apart from the physical ones of the machine.
constexpr std::uint32_t kFirstTargetId = 0x100;

// The adapter of our device, added on first use with a LUID no other adapter has.
std::size_t device_adapter(sim::Machine& m, const std::string& path) {
  for (std::size_t i = 0; i < m.adapters.size(); ++i)
    if (m.adapters[i].device_path == path) return i;
  // Counts up past the LUIDs already taken: with 0xE000 and 0xE001 in use, the new adapter gets
  // 0xE002. Adapters with a non-zero high part cannot collide and are ignored.
  std::uint32_t low = 0x0000E000;
  while (std::any_of(m.adapters.begin(), m.adapters.end(),
                     [&](const sim::Adapter& a) { return a.luid.low == low && a.luid.high == 0; }))
    ++low;
  m.adapters.push_back({{low, 0}, path});
  return m.adapters.size() - 1;
}

// The first "\\.\DISPLAYn" that no monitor uses.
std::string free_gdi_name(const sim::Machine& m) {
  // Ends because the machine has finitely many monitors. Gaps are filled: with DISPLAY1 and
  // DISPLAY3 taken, the result is DISPLAY2. Unplugged monitors keep their names reserved.
  for (int n = 1;; ++n) {
    std::string name = "\\\\.\\DISPLAY" + std::to_string(n);
    if (std::none_of(m.monitors.begin(), m.monitors.end(),
                     [&](const sim::Monitor& x) { return x.gdi_device_name == name; }))
      return name;
  }
}

// The lowest source id unused on this adapter; other adapters may use the same number. Ids 0, 1
// and 3 in use give 2.
std::uint32_t free_source_id(const sim::Machine& m, std::size_t adapter) {
  std::set<std::uint32_t> used;
  for (const auto& x : m.monitors)
    if (x.adapter == adapter) used.insert(x.source_id);
  std::uint32_t id = 0;
  while (used.contains(id)) ++id;
  return id;
}

// New monitors extend the desktop to the right of everything active.
std::int32_t right_edge(const sim::Machine& m) {
  // Starting at 0 places the first monitor at the origin, also when everything plugged in lies to
  // the left of it.
  std::int32_t right = 0;
  for (const auto& x : m.monitors) {
    if (!x.plugged) continue;
    // An odd rotation is a quarter turn, so the height becomes the width on the desktop: a
    // 1920x1080 monitor at x 1920 with rotation 1 ends at 3000.
    const auto width =
        static_cast<std::int32_t>(x.rotation % 2 ? x.current.height : x.current.width);
    right = std::max(right, x.x + width);
  }
  return right;
}

}  // namespace

// The key by which add_monitor replaces a monitor and remove_monitors finds it, so both must build
// it here.
std::string virtual_monitor_name(std::uint32_t connector_index) {
  return "vorn-virtual-" + std::to_string(connector_index);
}

// The arrival is filled inside the change and returned only if the change succeeded; any simulator
// error becomes the one general failure status.
std::expected<MonitorArrival, NtStatus> MachineTopology::add_monitor(
    const VirtualDisplayEntry& entry) {
  MonitorArrival arrival;
  auto changed = sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    const std::size_t adapter = device_adapter(m, adapter_path_);
    const std::string uid = "UID" + std::to_string(256 + entry.connector_index);
    sim::Monitor monitor;
    monitor.name = virtual_monitor_name(entry.connector_index);
    monitor.adapter = adapter;
    monitor.source_id = free_source_id(m, adapter);
    monitor.target_id = kFirstTargetId + entry.connector_index;
    monitor.connector_instance = entry.connector_index;
    monitor.gdi_device_name = free_gdi_name(m);
    monitor.device_path =
        "\\\\?\\DISPLAY#VRN0000#1&vorn&0&" + uid + "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
    monitor.instance_id = "DISPLAY\\VRN0000\\1&vorn&0&" + uid;
    const sim::Mode mode{entry.width, entry.height, entry.refresh_numerator,
                         entry.refresh_denominator};
    monitor.modes = {mode};
    monitor.current = mode;
    monitor.x = right_edge(m);
    monitor.host_pid = static_cast<std::uint32_t>(::getpid());
    // Keeps at most one monitor for a connector, even if an earlier one was left behind. The old
    // one still counted when the GDI name was chosen, so the new monitor does not take that name
    // over.
    std::erase_if(m.monitors, [&](const sim::Monitor& x) { return x.name == monitor.name; });
    m.monitors.push_back(monitor);
    const sim::Luid luid = m.adapters[adapter].luid;
    arrival = MonitorArrival{{luid.low, luid.high}, monitor.target_id};
    return {};
  });
  if (!changed) return std::unexpected(kStatusUnsuccessful);
  return arrival;
}

// Connectors without a monitor are simply not matched, and a failed change is not reported to the
// caller.
void MachineTopology::remove_monitors(std::span<const std::uint32_t> connector_indexes) {
  (void)sim::modify_machine([&](sim::Machine& m) -> std::expected<void, sim::SimError> {
    sim::remove_monitors(m, [&](const sim::Monitor& x) {
      return std::any_of(
          connector_indexes.begin(), connector_indexes.end(),
          [&](std::uint32_t index) { return x.name == virtual_monitor_name(index); });
    });
    return {};
  });
}

// A machine that cannot be read counts as a failure of whichever call is asked about, so nullopt
// means the machine was read and holds no failure for that call.
std::optional<std::int32_t> MachineTopology::injected_failure(std::string_view call) {
  auto machine = sim::read_machine();
  if (!machine) return kStatusUnsuccessful;
  if (auto failure = sim::take_call_failure(*machine, call))
    return static_cast<std::int32_t>(*failure);
  return std::nullopt;
}

bool MachineTopology::desktops_changed() {
  // With the machine unchanged, the animation setting cannot have changed either, so the last
  // result answers without reading it again. A stamp that cannot be checked counts as changed.
  if (!stamp_.changed().value_or(true)) return animating_;
  auto machine = sim::read_machine();
  if (!machine) {
    stamp_.forget();  // looked at again next time
    return true;      // unknown: rather a frame too many than one missed
  }
  const auto host = static_cast<std::uint32_t>(::getpid());
  // Remembered for the calls that find the stamp unchanged: they keep returning true while one of
  // this process's monitors has an animate_percent above 0. A missing setting counts as 0.
  animating_ = std::any_of(machine->monitors.begin(), machine->monitors.end(), [&](const auto& m) {
    return m.host_pid == host &&
           sim::knob(*machine, sim::desktop_knob(m.name, "animate_percent")).value_or(0) > 0;
  });
  return true;
}

}  // namespace vorn::driver::sim_host
