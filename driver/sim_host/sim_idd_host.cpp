/*
 * Plays the framework's side of the driver interface, calling the driver's Evt callbacks and
 * answering the calls it makes in return. set_driver must come before start_device, which brings
 * up the adapter and then gives each arrived monitor a swap chain and a FrameSource. The frame
 * thread marks a frame ready and sets next_surface; the driver then acquires the frame and hands
 * it back. Monitors and swap chains are only flagged as deleted and stay allocated until the host
 * is destroyed, so handles the driver still holds remain valid. A swap chain's mutex is taken
 * after sources_mutex_ or swap_chains_mutex_, never before them.
 */
#include "driver/sim_host/sim_idd_host.h"

#include <algorithm>
#include <chrono>

#include "platform/thread_name.h"

namespace vorn::driver::sim_host {
namespace {

constexpr HResult kDxgiErrorAccessLost = static_cast<HResult>(0x887A0026);

// Empty on purpose: frames are only counted and signalled, and carry no pixels.
class SimRenderDevice final : public RenderDevice {};
class SimSurface final : public AcquiredSurface {};

}  // namespace

// The driver must still be alive here unless remove_device has already run; after that, no monitor
// is left whose cleanup would call it. stopping_ is set under the lock so the frame thread cannot
// miss it between its check and its wait, and the join comes before the members it uses are
// destroyed.
SimIddHost::~SimIddHost() {
  remove_device();
  for (auto& swap_chain : swap_chains_) stop_source(swap_chain.get());
  {
    std::lock_guard lock(sources_mutex_);
    stopping_ = true;
  }
  sources_changed_.notify_all();
  if (frame_thread_.joinable()) frame_thread_.join();
}

NtStatus SimIddHost::start_device() {
  if (const NtStatus status = driver_->EvtDeviceAdd(); !nt_success(status)) return status;
  driver_->EvtDeviceD0Entry(&device_);
  // No adapter after D0 entry means the device exists without monitors, which still counts as a
  // successful start.
  if (device_.state.adapter == nullptr) return kStatusSuccess;
  // The framework reports the adapter ready once its initialisation is through.
  const NtStatus init_status =
      topology_.injected_failure("AdapterInitStatus").value_or(kStatusSuccess);
  driver_->EvtIddCxAdapterInitFinished(device_.state.adapter, init_status);
  // Runs after the driver has handled the adapter report, so monitors whose arrival failed or that
  // were deleted meanwhile get no swap chain.
  for (auto& monitor : monitors_)
    if (monitor->arrived && !monitor->deleted) assign_swap_chain(monitor.get());
  return kStatusSuccess;
}

// Each monitor's cleanup runs while it is still in the topology; the connectors are collected so
// that all leave in one change. A second call finds every monitor deleted and does nothing.
void SimIddHost::remove_device() {
  std::vector<std::uint32_t> leaving;
  for (auto& monitor : monitors_) {
    if (monitor->deleted) continue;
    driver_->EvtMonitorCleanup(monitor.get());
    monitor->deleted = true;
    if (monitor->arrived) leaving.push_back(monitor->arrived_entry.connector_index);
  }
  if (!leaving.empty()) topology_.remove_monitors(leaving);
}

// Deleted swap chains stay in the list, so their frames still count and the total never drops when
// one is given back.
std::uint64_t SimIddHost::frames_returned() {
  std::lock_guard lock(swap_chains_mutex_);
  std::uint64_t total = 0;
  for (auto& swap_chain : swap_chains_) {
    std::lock_guard chain_lock(swap_chain->mutex);
    total += swap_chain->frames_returned;
  }
  return total;
}

std::size_t SimIddHost::swap_chains_in_use() {
  std::lock_guard lock(swap_chains_mutex_);
  std::size_t in_use = 0;
  for (auto& swap_chain : swap_chains_) {
    std::lock_guard chain_lock(swap_chain->mutex);
    if (!swap_chain->deleted) ++in_use;
  }
  return in_use;
}

NtStatus SimIddHost::device_create(WdfDevice* device) {
  if (auto failure = topology_.injected_failure("WdfDeviceCreate")) return *failure;
  *device = &device_;
  return kStatusSuccess;
}

NtStatus SimIddHost::device_initialize(WdfDevice) {
  return topology_.injected_failure("IddCxDeviceInitialize").value_or(kStatusSuccess);
}

NtStatus SimIddHost::adapter_init_async(WdfDevice, const AdapterCaps&, IddCxAdapter* adapter) {
  if (auto failure = topology_.injected_failure("IddCxAdapterInitAsync")) return *failure;
  adapter_.emplace();
  *adapter = &*adapter_;
  return kStatusSuccess;
}

// Each object has its own allocation, so the handle stays valid when the vector grows.
NtStatus SimIddHost::monitor_create(IddCxAdapter, const MonitorInfo&, IddCxMonitor* monitor) {
  if (auto failure = topology_.injected_failure("IddCxMonitorCreate")) return *failure;
  monitors_.push_back(std::make_unique<IddCxMonitorObject>());
  *monitor = monitors_.back().get();
  return kStatusSuccess;
}

// The driver must have put the entry into the monitor's context first. The copy in arrived_entry
// keeps the connector the monitor joined under, so removal does not depend on what the context
// holds later.
NtStatus SimIddHost::monitor_arrival(IddCxMonitor monitor, MonitorArrival* arrival) {
  if (auto failure = topology_.injected_failure("IddCxMonitorArrival")) return *failure;
  auto added = topology_.add_monitor(monitor->state.entry);
  if (!added) return added.error();
  monitor->arrived = true;
  monitor->arrived_entry = monitor->state.entry;
  monitor->arrival = *added;
  *arrival = *added;
  return kStatusSuccess;
}

// Also used by the driver after a failed arrival; arrived is then still false and the topology is
// left alone.
void SimIddHost::delete_monitor(IddCxMonitor monitor) {
  driver_->EvtMonitorCleanup(monitor);
  monitor->deleted = true;
  if (monitor->arrived) {
    const std::uint32_t connector = monitor->arrived_entry.connector_index;
    topology_.remove_monitors({&connector, 1});
  }
}

void SimIddHost::delete_swap_chain(IddCxSwapChain swap_chain) { stop_source(swap_chain); }

std::expected<std::unique_ptr<RenderDevice>, HResult> SimIddHost::create_render_device(
    AdapterLuid) {
  if (auto failure = topology_.injected_failure("D3D11CreateDevice"))
    return std::unexpected(*failure);
  return std::make_unique<SimRenderDevice>();
}

HResult SimIddHost::swap_chain_set_device(IddCxSwapChain, RenderDevice&) {
  return topology_.injected_failure("IddCxSwapChainSetDevice").value_or(0);
}

// A deleted swap chain reports access lost even if a frame was ready. Otherwise a ready frame is
// handed out once, and the next call gets kEPending until another tick. frame_ready is a flag and
// not a count, so two ticks without an acquire leave one frame.
HResult SimIddHost::swap_chain_release_and_acquire_buffer(
    IddCxSwapChain swap_chain, std::unique_ptr<AcquiredSurface>* surface) {
  std::lock_guard lock(swap_chain->mutex);
  if (swap_chain->deleted) return kDxgiErrorAccessLost;
  if (!swap_chain->frame_ready) return kEPending;
  swap_chain->frame_ready = false;
  *surface = std::make_unique<SimSurface>();
  return 0;
}

HResult SimIddHost::swap_chain_finished_processing_frame(IddCxSwapChain swap_chain) {
  std::lock_guard lock(swap_chain->mutex);
  ++swap_chain->frames_returned;
  return 0;
}

// The casts hold because the events this host hands out, from create_event and next_surface, are
// PortableEvents. If both are signalled, the first wins.
int SimIddHost::wait_for_either(IddEvent& first, IddEvent& second) {
  return PortableEvent::wait_for_either(static_cast<PortableEvent&>(first),
                                        static_cast<PortableEvent&>(second));
}

void SimIddHost::assign_swap_chain(IddCxMonitor monitor) {
  IddCxSwapChain swap_chain;
  {
    std::lock_guard lock(swap_chains_mutex_);
    swap_chains_.push_back(std::make_unique<IddCxSwapChainObject>());
    swap_chain = swap_chains_.back().get();
  }
  const VirtualDisplayEntry mode = monitor->state.entry;
  // The refresh period in seconds is the inverted rate: 60000/1001 Hz gives 1001/60000, about
  // 16.68 ms.
  const auto period = std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(
      static_cast<double>(mode.refresh_denominator) / mode.refresh_numerator));
  {
    std::lock_guard lock(sources_mutex_);
    // The first tick after now on the grid that starts at epoch_: with a 10 ms period and 25 ms
    // elapsed, 2 + 1 = 3, so the first frame is due at 30 ms.
    const auto ticks = (clock_.now() - epoch_) / period + 1;
    sources_.push_back(FrameSource{swap_chain, period, epoch_ + ticks * period, std::nullopt});
    sources_edited_ = true;
    // Started with the first source and shared by all later ones; the lock keeps it from being
    // started twice.
    if (!frame_thread_.joinable()) frame_thread_ = std::thread([this] { produce_frames(); });
  }
  sources_changed_.notify_all();
  // The simulated machine renders every desktop on the adapter the monitor arrived on.
  driver_->EvtIddCxMonitorAssignSwapChain(monitor, swap_chain, &swap_chain->next_surface,
                                          monitor->arrival.os_adapter_luid);
}

// Holds sources_mutex_ except while waiting, so a source cannot be removed halfway through being
// served.
void SimIddHost::produce_frames() {
  platform::set_current_thread_name("vorn-sim-frames");
  std::unique_lock lock(sources_mutex_);
  while (!stopping_) {
    // Cleared before the deadline is computed: an edit made during the wait sets it again, which
    // ends the wait and has the deadline worked out anew.
    sources_edited_ = false;
    if (sources_.empty()) {
      sources_changed_.wait(lock, [&] { return stopping_ || sources_edited_; });
      continue;
    }
    core::TimePoint next = sources_.front().next;
    for (const FrameSource& source : sources_) next = std::min(next, source.next);
    if (clock_.wait_until(lock, sources_changed_, next,
                          [&] { return stopping_ || sources_edited_; }))
      continue;
    const core::TimePoint now = clock_.now();
    // Asked once for all sources due at this wake-up, so those sharing a tick see the same change
    // count.
    if (topology_.desktops_changed()) ++changes_;
    for (FrameSource& source : sources_) {
      if (source.next > now) continue;
      // Moves on by one period even when no frame is shown, which keeps the source on its grid.
      // After a delay the missed ticks are passed one by one: due at 10 with period 10 and now 35,
      // it takes three rounds to reach 40.
      source.next += source.period;
      // An empty shown never equals the count, so a new swap chain gets its first frame even if
      // nothing has changed.
      if (source.shown == changes_) continue;  // nothing new to show: no frame, no wake-up
      source.shown = changes_;
      {
        std::lock_guard chain_lock(source.swap_chain->mutex);
        source.swap_chain->frame_ready = true;
      }
      // Set after frame_ready, so a driver woken by it finds the frame, and outside the swap
      // chain's lock, which the driver needs to acquire it.
      source.swap_chain->next_surface.set();
    }
  }
}

// Once this returns, the frame thread no longer touches the swap chain: it uses sources only under
// sources_mutex_, and the source is gone. Calling it again for the same swap chain is harmless, as
// the destructor does for those already given back.
void SimIddHost::stop_source(IddCxSwapChain swap_chain) {
  {
    std::lock_guard lock(swap_chain->mutex);
    swap_chain->deleted = true;
  }
  {
    std::lock_guard lock(sources_mutex_);
    std::erase_if(sources_, [&](const FrameSource& s) { return s.swap_chain == swap_chain; });
    sources_edited_ = true;
  }
  sources_changed_.notify_all();
}

}  // namespace vorn::driver::sim_host
