#pragma once

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "display/fake_display_config.h"
#include "mapping/mapping_session.h"
#include "platform/process_info.h"
#include "renderer_host/fake_renderer_launcher.h"
#include "support/manual_clock.h"
#include "topology/topology_test_support.h"
#include "window_migration/fake_window_api.h"

namespace vorn::mapping::testing_support {

inline constexpr std::string_view kMonitorA = "mon-a";
inline constexpr std::string_view kMonitorB = "mon-b";

// A software device that Windows reports at once, on a thread that keeps the session's clock
// still until it has; creating it plugs the session's virtual monitors into the fake display
// configuration, closing it unplugs them (unless `keep_monitors`).
class FakeDevices final : public virtual_display::SoftwareDeviceApi {
 public:
  FakeDevices(display::testing_support::FakeDisplayConfig& machine, test::ManualClock& clock)
      : machine_(machine), clock_(clock) {}
  ~FakeDevices() override {
    for (std::thread& t : reporters_) t.join();
  }

  std::uint32_t create_result = 0;
  bool keep_monitors = false;
  std::vector<display::testing_support::FakeMonitor> monitors;  // what the device brings
  int created = 0;
  int closed = 0;

  std::uint32_t create(const virtual_display::SoftwareDeviceDescription&, void* context,
                       virtual_display::SwDeviceHandle* device) override {
    if (create_result != 0) return create_result;
    ++created;
    *device = &created;
    machine_.monitors.insert(machine_.monitors.end(), monitors.begin(), monitors.end());
    reporters_.push_back(test::start_participant(clock_, [device = *device, context] {
      virtual_display::sw_device_created(device, 0, context, u"SWD\\VORN\\1");
    }));
    return 0;
  }
  void close(virtual_display::SwDeviceHandle) override {
    ++closed;
    if (keep_monitors) return;
    std::erase_if(machine_.monitors, [](const display::testing_support::FakeMonitor& m) {
      return m.adapter == display::testing_support::kVirtualAdapter;
    });
  }

 private:
  display::testing_support::FakeDisplayConfig& machine_;
  test::ManualClock& clock_;
  std::vector<std::thread> reporters_;
};

// A 1920x1080@60 group mirrored onto `target`, or stream-only without one.
inline config::MappingGroupRequest group(std::uint32_t id, std::optional<std::string_view> target) {
  config::MappingGroupRequest request;
  request.id = id;
  request.mode = {1920, 1080, 60, 1};
  if (target) {
    request.route.value = config::MappingRoute::Mirror{std::string(*target)};
  } else {
    request.route.value = config::MappingRoute::StreamOnly{};
  }
  return request;
}

// The virtual monitor of group `connector`, right of the physical displays.
inline display::testing_support::FakeMonitor monitor(std::uint32_t connector) {
  const std::int32_t left = 5000 + 1920 * static_cast<std::int32_t>(connector);
  return display::testing_support::monitor_of(topology::testing_support::virtual_display(
      connector, "\\\\.\\DISPLAY" + std::to_string(connector + 10), {left, 0, left + 1920, 1080}));
}

inline std::string unique_section_name() {
  static std::atomic<int> counter{0};
  return "Local\\VORNSessionTest-" + std::to_string(platform::current_process_id()) + "-" +
         std::to_string(counter.fetch_add(1));
}

// The machine a test session runs on: two physical displays, "mon-a" and "mon-b", a device that
// brings one virtual monitor per group, renderers that present, a manual clock and a section of
// the test's own.
struct FakeSessionMachine {
  FakeSessionMachine() {
    machine.monitors = {
        display::testing_support::monitor_of(topology::testing_support::physical_display(
            std::string(kMonitorA), "\\\\.\\DISPLAY1", {0, 0, 2560, 1440})),
        display::testing_support::monitor_of(topology::testing_support::physical_display(
            std::string(kMonitorB), "\\\\.\\DISPLAY2", {2560, 0, 5000, 1440}))};
    sync_window_monitors();
  }

  SessionEnvironment environment() {
    return {&clock, &machine, &devices, &launcher, section, {&windows, &window_clock, [this] {
                                                               return display::read_displays(
                                                                   false, machine, window_clock);
                                                             }}};
  }

  std::expected<MappingSession, MappingError> start(
      std::vector<config::MappingGroupRequest> requests, MappingEventSink sink,
      const std::atomic<bool>& cancel) {
    devices.monitors.clear();
    for (const config::MappingGroupRequest& r : requests) devices.monitors.push_back(monitor(r.id));
    sync_window_monitors();
    return start_mapping_session(std::move(requests), std::move(sink), cancel, environment());
  }

  test::ManualClock clock;
  display::testing_support::FakeDisplayConfig machine;
  FakeDevices devices{machine, clock};
  renderer_host::testing_support::FakeRendererLauncher launcher{
      {renderer_host::testing_support::FakeRendererLauncher::Step::present()}};
  std::string section = unique_section_name();
  // Other processes' windows: the physical displays and every connector's virtual monitor.
  test::ManualClock window_clock;
  window_migration::testing_support::FakeWindowApi windows{window_clock};

 private:
  // The window system sees the machine's physical displays and every connector's virtual
  // monitor. Written only when that changed, since a running session's scanner reads it.
  void sync_window_monitors() {
    std::vector<display::Rect> rects;
    for (const display::testing_support::FakeMonitor& m : machine.monitors)
      if (m.adapter != display::testing_support::kVirtualAdapter) rects.push_back(m.rect);
    for (std::uint32_t connector = 0; connector < 16; ++connector)
      rects.push_back(monitor(connector).rect);
    std::vector<window_migration::testing_support::FakeMonitor> wanted;
    for (const display::Rect& r : rects) wanted.push_back({0x10001 + wanted.size(), {r, r, 0}, 96});
    const auto same = [](const auto& a, const auto& b) {
      return a.handle == b.handle && a.info == b.info && a.dpi == b.dpi;
    };
    if (!std::ranges::equal(wanted, windows.monitors, same)) windows.monitors = std::move(wanted);
  }
};

}  // namespace vorn::mapping::testing_support
