#pragma once

// The simulated machine: what the "hardware" of one state root reports. src/sim/README.md
// documents its JSON form (machine.json).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::sim {

struct Luid {
  std::uint32_t low = 0;
  std::int32_t high = 0;
  friend bool operator==(const Luid&, const Luid&) = default;
};

struct Adapter {
  Luid luid;
  std::string device_path;  // the adapter's device interface path
  friend bool operator==(const Adapter&, const Adapter&) = default;
};

// A display mode in the monitor's own (unrotated) orientation.
struct Mode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 1;
  friend bool operator==(const Mode&, const Mode&) = default;
};

struct Monitor {
  std::string name;         // the handle vorn_simctl uses for it
  std::size_t adapter = 0;  // index into Machine::adapters
  std::uint32_t source_id = 0;
  std::uint32_t target_id = 0;
  std::uint32_t connector_instance = 0;
  std::string gdi_device_name;  // "\\.\DISPLAYn"
  std::string friendly_name;
  std::string device_path;         // monitor device interface path
  std::string instance_id;         // device instance id; empty when the system has none
  std::vector<std::uint8_t> edid;  // the registry value; empty when absent
  std::vector<Mode> modes;         // what the monitor supports
  Mode current;                    // the desktop mode, unrotated
  std::int32_t x = 0;              // desktop position
  std::int32_t y = 0;
  std::uint8_t rotation = 0;  // 0..3, quarter turns clockwise
  bool plugged = true;        // unplugged monitors have no path
  std::uint32_t dpi = 96;     // what per-monitor-aware windows on it get
  // The simulated driver host that added the monitor (0: the machine's own). A monitor whose
  // host no longer runs is gone, as Windows removes a dead driver host's monitors.
  std::uint32_t host_pid = 0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// A rectangle in desktop pixels, right and bottom exclusive, as Windows' RECT.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A top-level window a simulated application has when the root's window table starts.
struct ApplicationWindow {
  std::string class_name;
  std::string title;
  Rect rect;
  bool topmost = false;
  bool visible = true;
  bool cloaked = false;
  friend bool operator==(const ApplicationWindow&, const ApplicationWindow&) = default;
};

// A program of the machine that is no real process: an image path and its windows, front to
// back. A window of class "#32769" is the desktop window, the first "Progman" the shell window.
struct Application {
  std::string image;
  std::vector<ApplicationWindow> windows;
  friend bool operator==(const Application&, const Application&) = default;
};

// An icon in the notification area, as Shell_NotifyIconW left it.
struct NotifyIconRecord {
  std::uint64_t owner = 0;  // the window that added it
  std::uint32_t id = 0;
  std::uint32_t flags = 0;  // the NIF_ flags of the last add or modify
  std::uint32_t callback_message = 0;
  std::uint32_t version = 0;  // NIM_SETVERSION's; 0 before one
  std::string tip;            // UTF-8
  friend bool operator==(const NotifyIconRecord&, const NotifyIconRecord&) = default;
};

// Explorer's live part: whether it runs, and the icons of its notification area in the order
// they came.
struct Shell {
  bool explorer_running = true;
  std::vector<NotifyIconRecord> icons;
  friend bool operator==(const Shell&, const Shell&) = default;
};

// A unicast address of a network adapter: its IPv4 address (the four bytes read as a big-endian
// number) and its NL_DAD_STATE.
struct NetworkUnicastAddress {
  std::uint32_t address = 0;
  std::uint32_t dad_state = 4;  // IpDadStatePreferred
  friend bool operator==(const NetworkUnicastAddress&, const NetworkUnicastAddress&) = default;
};

// A network adapter as GetAdaptersAddresses(AF_INET) reports it; every address is IPv4.
struct NetworkAdapter {
  std::uint32_t oper_status = 1;  // IfOperStatusUp
  std::uint32_t if_type = 6;      // IF_TYPE_ETHERNET_CSMACD
  std::uint32_t ipv4_metric = 25;
  std::uint32_t physical_address_length = 6;
  std::vector<std::uint32_t> gateways;  // IPv4 addresses
  std::vector<NetworkUnicastAddress> unicast_addresses;
  friend bool operator==(const NetworkAdapter&, const NetworkAdapter&) = default;
};

// Fault knobs: a name -> integer table read by the simulated calls (src/sim/README.md lists
// the names each call reads).
using Knobs = std::map<std::string, std::int64_t, std::less<>>;

struct Machine {
  std::vector<Adapter> adapters;
  std::vector<Monitor> monitors;
  std::vector<std::string> drivers;  // installed driver packages, by name
  std::vector<Application> applications;
  Shell shell;
  std::vector<NetworkAdapter> network_adapters;
  Knobs knobs;
  friend bool operator==(const Machine&, const Machine&) = default;
};

// The machine written to a root that has none: two physical displays with real-looking EDIDs
// and one wired network adapter with a gateway.
Machine default_machine();

std::optional<std::int64_t> knob(const Machine& machine, std::string_view name);

Monitor* find_monitor(Machine& machine, std::string_view name);

// The monitors that are part of the desktop: plugged, on an adapter of the machine.
std::vector<const Monitor*> active_monitors(const Machine& machine);
// Where the monitor sits on the desktop, its current mode rotated.
Rect desktop_rect(const Monitor& monitor);
// Removes the monitors `doomed` picks; an adapter goes with its last monitor (the monitors
// behind it keep their adapters).
void remove_monitors(Machine& machine, const std::function<bool(const Monitor&)>& doomed);

}  // namespace vorn::sim
