/*
 * Plays the driver framework: it answers the driver's requests with a status a test has chosen or
 * with objects the host owns, and notes many of them in a log. Each swap chain has its own mutex
 * for its frames, failures and stuck state, which the test changes while the driver's thread
 * acquires; the host's mutex guards the log, the counters and the newest event. Two signals lead
 * to that thread: next_surface says that an acquire is worth trying, and changed lets a stuck
 * acquire go on.
 */
#include "test_host.h"

namespace vorn::driver::testing_host {

constexpr HResult kEFail = static_cast<HResult>(0x80004005);

class TestRenderDevice final : public RenderDevice {
 public:
  TestRenderDevice(TestHost& host, int id) : host_(host), id_(id) {}
  // Logged on destruction, so the entry shows when the device's owner let go, on whichever thread
  // that happens.
  ~TestRenderDevice() override { host_.note("release_device " + std::to_string(id_)); }
  int id() const { return id_; }

 private:
  TestHost& host_;
  int id_;
};

class TestSurface final : public AcquiredSurface {
 public:
  explicit TestSurface(TestHost& host) : host_(host) {}
  // Locks the host's mutex, so a surface must not be destroyed by code that already holds it.
  ~TestSurface() override {
    std::lock_guard lock(host_.mutex_);
    ++host_.surfaces_released_;
  }

 private:
  TestHost& host_;
};

// Callers must not hold mutex_, which one thread cannot lock twice. That is why
// create_render_device closes its locked block before it notes the device.
void TestHost::note(std::string entry) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

// Returns a copy, so a test can search it while the driver's thread adds entries.
std::vector<std::string> TestHost::log() {
  std::lock_guard lock(mutex_);
  return log_;
}

int TestHost::surfaces_released() {
  std::lock_guard lock(mutex_);
  return surfaces_released_;
}

NtStatus TestHost::device_create(WdfDevice* device) {
  note("device_create");
  // Checked after the note, so a refused request is in the log as well, but no object is made for
  // it.
  if (!nt_success(device_create_status)) return device_create_status;
  // Held by pointer, so handles given out earlier stay valid when the vector grows.
  devices_.push_back(std::make_unique<WdfDeviceObject>());
  *device = devices_.back().get();
  return kStatusSuccess;
}

NtStatus TestHost::device_initialize(WdfDevice) {
  note("device_initialize");
  return device_initialize_status;
}

NtStatus TestHost::adapter_init_async(WdfDevice, const AdapterCaps& caps, IddCxAdapter* adapter) {
  note("adapter_init_async");
  adapter_caps.push_back(caps);
  if (!nt_success(adapter_init_status)) return adapter_init_status;
  adapters_.push_back(std::make_unique<IddCxAdapterObject>());
  *adapter = adapters_.back().get();
  return kStatusSuccess;
}

NtStatus TestHost::monitor_create(IddCxAdapter, const MonitorInfo& info, IddCxMonitor* monitor) {
  note("monitor_create " + std::to_string(info.connector_index));
  // Runs before the failure is decided, so the hook can still change fail_monitor_create_for for
  // this very connector.
  if (on_monitor_create) on_monitor_create(info.connector_index);
  monitor_infos.push_back(info);
  // Compared as int so that the default of -1 matches no ordinary connector index.
  if (static_cast<int>(info.connector_index) == fail_monitor_create_for)
    return static_cast<NtStatus>(0xC0000001);
  monitors.push_back(std::make_unique<IddCxMonitorObject>());
  monitors.back()->connector = info.connector_index;
  *monitor = monitors.back().get();
  return kStatusSuccess;
}

NtStatus TestHost::monitor_arrival(IddCxMonitor monitor, MonitorArrival* arrival) {
  note("monitor_arrival " + std::to_string(monitor->connector));
  if (static_cast<int>(monitor->connector) == fail_arrival_for)
    return static_cast<NtStatus>(0xC0000002);
  *arrival = MonitorArrival{{0xA100, 2}, 200 + monitor->connector};
  return kStatusSuccess;
}

void TestHost::delete_monitor(IddCxMonitor monitor) {
  note("delete_monitor " + std::to_string(monitor->connector));
  // The cleanup runs inside this call, before the monitor is marked. The object itself stays in
  // monitors, so tests can still look at it.
  if (driver != nullptr) driver->EvtMonitorCleanup(monitor);
  monitor->deleted = true;
}

// Only marks the object, which swap_chains_ keeps alive for the test and for a thread left behind.
void TestHost::delete_swap_chain(IddCxSwapChain swap_chain) {
  note("delete_swap_chain " + std::to_string(swap_chain->id));
  std::lock_guard lock(swap_chain->mutex);
  swap_chain->deleted = true;
}

std::expected<std::unique_ptr<RenderDevice>, HResult> TestHost::create_render_device(AdapterLuid) {
  // Fails before a number is taken, so the numbers count only devices that were made.
  if (fail_render_device) return std::unexpected(kEFail);
  int id;
  {
    std::lock_guard lock(mutex_);
    id = ++render_devices_;
  }
  note("create_device " + std::to_string(id));
  return std::make_unique<TestRenderDevice>(*this, id);
}

HResult TestHost::swap_chain_set_device(IddCxSwapChain swap_chain, RenderDevice& device) {
  note("set_device " + std::to_string(swap_chain->id) + " " +
       std::to_string(static_cast<TestRenderDevice&>(device).id()));
  return set_device_result;
}

HResult TestHost::swap_chain_release_and_acquire_buffer(IddCxSwapChain swap_chain,
                                                        std::unique_ptr<AcquiredSurface>* surface) {
  std::unique_lock lock(swap_chain->mutex);
  // Set under the mutex that the wait gives up, so a test that reads true knows the thread is
  // really waiting.
  swap_chain->blocked = swap_chain->stuck;
  swap_chain->changed.wait(lock, [&] { return !swap_chain->stuck; });
  swap_chain->blocked = false;
  // Failure is tested before frames: once failing is set, frames still ready are not handed out.
  if (swap_chain->failing) return kEFail;
  if (swap_chain->frames_ready == 0) return kEPending;
  --swap_chain->frames_ready;
  ++swap_chain->acquired;
  *surface = std::make_unique<TestSurface>(*this);
  return 0;
}

HResult TestHost::swap_chain_finished_processing_frame(IddCxSwapChain swap_chain) {
  {
    std::lock_guard lock(swap_chain->mutex);
    ++swap_chain->finished;
  }
  swap_chain->changed.notify_all();
  return 0;
}

std::unique_ptr<IddEvent> TestHost::create_event() {
  auto event = std::make_unique<PortableEvent>(true);
  std::lock_guard lock(mutex_);
  newest_event_ = event.get();
  return event;
}

bool TestHost::newest_event_set() {
  std::lock_guard lock(mutex_);
  return newest_event_ != nullptr && newest_event_->is_signalled();
}

int TestHost::wait_for_either(IddEvent& first, IddEvent& second) {
  return PortableEvent::wait_for_either(static_cast<PortableEvent&>(first),
                                        static_cast<PortableEvent&>(second));
}

IddCxSwapChain TestHost::new_swap_chain() {
  // The size is read before the push, so the first swap chain is number 1 and the second number 2.
  swap_chains_.push_back(
      std::make_unique<IddCxSwapChainObject>(static_cast<int>(swap_chains_.size()) + 1));
  return swap_chains_.back().get();
}

void TestHost::deliver_frame(IddCxSwapChain swap_chain) {
  {
    std::lock_guard lock(swap_chain->mutex);
    ++swap_chain->frames_ready;
  }
  // Set after the count is raised, so a thread woken by the event finds the frame.
  swap_chain->next_surface.set();
}

void TestHost::fail(IddCxSwapChain swap_chain) {
  {
    std::lock_guard lock(swap_chain->mutex);
    swap_chain->failing = true;
  }
  // Without this, a thread waiting for the next frame would not wake to meet the failure.
  swap_chain->next_surface.set();
}

bool TestHost::blocked_in_acquire(IddCxSwapChain swap_chain) {
  std::lock_guard lock(swap_chain->mutex);
  return swap_chain->blocked;
}

void TestHost::release_stuck(IddCxSwapChain swap_chain) {
  {
    std::lock_guard lock(swap_chain->mutex);
    swap_chain->stuck = false;
    // Set in the same locked step that clears stuck, so the released acquire cannot return a frame
    // or a pending result instead.
    swap_chain->failing = true;
  }
  swap_chain->changed.notify_all();
}

}  // namespace vorn::driver::testing_host
