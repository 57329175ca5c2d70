#pragma once

// A driver framework for the driver's tests: it records what the driver asks of it, fails where
// a test says so, and gives swap chains whose frames and failures a test controls.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/portable_event.h"
#include "driver/portable_objects.h"

namespace vorn::driver {

struct IddCxMonitorObject {
  MonitorState state;
  std::uint32_t connector = 0;
  bool deleted = false;
};

struct IddCxSwapChainObject {
  explicit IddCxSwapChainObject(int swap_chain_id) : id(swap_chain_id) {}
  const int id;
  PortableEvent next_surface{false};
  std::mutex mutex;
  std::condition_variable changed;
  int frames_ready = 0;
  int acquired = 0;
  int finished = 0;
  bool failing = false;
  bool stuck = false;    // an acquire blocks until release_stuck()
  bool blocked = false;  // a thread is inside the stuck acquire
  bool deleted = false;
};

namespace testing_host {

class TestHost final : public IddHost {
 public:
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
  std::unique_ptr<IddEvent> create_event() override;
  int wait_for_either(IddEvent& first, IddEvent& second) override;

  // Test controls.
  IddCxSwapChain new_swap_chain();
  void deliver_frame(IddCxSwapChain swap_chain);
  void fail(IddCxSwapChain swap_chain);           // the next acquire fails
  void release_stuck(IddCxSwapChain swap_chain);  // the stuck acquire returns a failure
  bool blocked_in_acquire(IddCxSwapChain swap_chain);
  // Whether the newest event made (a processor's stop signal) is set; asked while it exists.
  bool newest_event_set();
  std::vector<std::string> log();
  int surfaces_released();

  Driver* driver = nullptr;  // runs the monitors' cleanup
  NtStatus device_create_status = kStatusSuccess;
  NtStatus device_initialize_status = kStatusSuccess;
  NtStatus adapter_init_status = kStatusSuccess;
  int fail_monitor_create_for = -1;  // a connector index
  int fail_arrival_for = -1;
  bool fail_render_device = false;
  HResult set_device_result = 0;
  std::function<void(std::uint32_t connector)> on_monitor_create;

  std::vector<AdapterCaps> adapter_caps;
  std::vector<MonitorInfo> monitor_infos;
  std::vector<std::unique_ptr<IddCxMonitorObject>> monitors;

 private:
  friend class TestRenderDevice;
  friend class TestSurface;
  void note(std::string entry);

  std::mutex mutex_;
  std::vector<std::string> log_;
  IddEvent* newest_event_ = nullptr;
  int surfaces_released_ = 0;
  int render_devices_ = 0;
  std::vector<std::unique_ptr<WdfDeviceObject>> devices_;
  std::vector<std::unique_ptr<IddCxAdapterObject>> adapters_;
  std::vector<std::unique_ptr<IddCxSwapChainObject>> swap_chains_;
};

}  // namespace testing_host
}  // namespace vorn::driver
