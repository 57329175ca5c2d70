#pragma once

// The driver framework as the simulated machine plays it: one device whose adapter comes up at
// once, monitors that join the machine's display topology when they arrive, a swap chain for
// every arrived monitor that receives frames at most at the monitor's rate, and device removal
// that deletes every monitor (running its cleanup) before taking them all out of the topology in
// one change. Frames come on ticks of the monitor's refresh period counted from the host's start,
// so monitors of one rate share their ticks and one thread serves every swap chain. As the OS
// composes a monitor's frame only when something it shows has changed, a swap chain gets its
// first frame at its first tick and then one at a tick only when the topology reports a change.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "driver/driver.h"
#include "driver/portable_event.h"
#include "driver/portable_objects.h"

namespace vorn::driver {

struct IddCxMonitorObject {
  MonitorState state;
  VirtualDisplayEntry arrived_entry;
  MonitorArrival arrival;
  bool arrived = false;
  bool deleted = false;
};

// A swap chain: the host's frame thread makes one new frame ready per refresh.
struct IddCxSwapChainObject {
  PortableEvent next_surface{false};
  std::mutex mutex;
  bool frame_ready = false;
  bool deleted = false;
  std::uint64_t frames_returned = 0;
};

namespace sim_host {

// What the simulated framework changes on the machine, and the failures a machine injects.
class SimTopology {
 public:
  virtual ~SimTopology() = default;
  // The monitor of the entry joins the topology in its one mode: the OS adapter and target.
  virtual std::expected<MonitorArrival, NtStatus> add_monitor(const VirtualDisplayEntry& entry) = 0;
  // The monitors of the connectors leave the topology together, in one change.
  virtual void remove_monitors(std::span<const std::uint32_t> connector_indexes) = 0;
  // The status or HRESULT a framework call ("IddCxMonitorCreate", ...) is set to fail with.
  virtual std::optional<std::int32_t> injected_failure(std::string_view call) = 0;
  // Whether what the monitors show may have changed since the last call: asked at every tick
  // that has a frame due.
  virtual bool desktops_changed() = 0;
};

class SimIddHost final : public IddHost {
 public:
  SimIddHost(SimTopology& topology, core::Clock& clock) : topology_(topology), clock_(clock) {}
  ~SimIddHost() override;
  void set_driver(Driver& driver) { driver_ = &driver; }

  // Adds the device, enters D0, reports the adapter ready (the driver then creates its monitors)
  // and assigns a swap chain to every monitor that arrived. Returns the device add's status.
  NtStatus start_device();
  // The device goes: every monitor is deleted, then all leave the topology together. Also done
  // on destruction.
  void remove_device();
  // Frames the driver has returned on all swap chains so far.
  std::uint64_t frames_returned();
  // Swap chains assigned and not given back yet: a drain that ended has given back its own.
  std::size_t swap_chains_in_use();

  NtStatus device_create(WdfDevice* device) override;
  NtStatus device_initialize(WdfDevice device) override;
  DeviceState& device_context(WdfDevice device) override { return device->state; }
  NtStatus adapter_init_async(WdfDevice device, const AdapterCaps& caps,
                              IddCxAdapter* adapter) override;
  DeviceState& adapter_context(IddCxAdapter adapter) override { return adapter->state; }
  NtStatus monitor_create(IddCxAdapter adapter, const MonitorInfo& info,
                          IddCxMonitor* monitor) override;
  MonitorState& monitor_context(IddCxMonitor monitor) override { return monitor->state; }
  NtStatus monitor_arrival(IddCxMonitor monitor, MonitorArrival* arrival) override;
  void delete_monitor(IddCxMonitor monitor) override;
  void delete_swap_chain(IddCxSwapChain swap_chain) override;
  std::expected<std::unique_ptr<RenderDevice>, HResult> create_render_device(
      AdapterLuid render_adapter) override;
  HResult swap_chain_set_device(IddCxSwapChain swap_chain, RenderDevice& device) override;
  HResult swap_chain_release_and_acquire_buffer(IddCxSwapChain swap_chain,
                                                std::unique_ptr<AcquiredSurface>* surface) override;
  HResult swap_chain_finished_processing_frame(IddCxSwapChain swap_chain) override;
  std::unique_ptr<IddEvent> create_event() override {
    return std::make_unique<PortableEvent>(true);
  }
  int wait_for_either(IddEvent& first, IddEvent& second) override;

 private:
  struct FrameSource {
    IddCxSwapChain swap_chain;
    core::Duration period;
    core::TimePoint next;
    std::optional<std::uint64_t> shown;  // the change count its last frame showed
  };

  void assign_swap_chain(IddCxMonitor monitor);
  void produce_frames();
  void stop_source(IddCxSwapChain swap_chain);

  SimTopology& topology_;
  core::Clock& clock_;
  Driver* driver_ = nullptr;
  WdfDeviceObject device_;
  std::optional<IddCxAdapterObject> adapter_;
  std::vector<std::unique_ptr<IddCxMonitorObject>> monitors_;
  std::mutex swap_chains_mutex_;
  std::vector<std::unique_ptr<IddCxSwapChainObject>> swap_chains_;
  const core::TimePoint epoch_ = clock_.now();
  std::mutex sources_mutex_;
  std::condition_variable sources_changed_;
  std::vector<FrameSource> sources_;
  bool sources_edited_ = false;
  std::uint64_t changes_ = 0;  // the changes the topology has reported
  bool stopping_ = false;
  std::thread frame_thread_;
};

}  // namespace sim_host
}  // namespace vorn::driver
