// Every monitor offers exactly one mode, its entry's, as monitor mode and as target mode; the
// swap chains it is given are drained by a SwapChainProcessor.

#include "driver/driver.h"
#include "driver/swap_chain_processor.h"

namespace vorn::driver {

// Needs an entry that passed ValidateModeEntry: the denominator divides here, and height ×
// numerator is multiplied in 32 bits, which that check keeps from wrapping. For 3840x2160 at 60/1
// the line rate is 129600/1 and the pixel rate 497664000; a fractional pixel rate is rounded down.
SignalInfo FillSignalInfo(const VirtualDisplayEntry& e, std::uint32_t v_sync_freq_divider) {
  constexpr std::uint32_t kVideoStandardOther = 255;
  constexpr std::uint32_t kScanLineOrderingProgressive = 1;
  // Widened before multiplying, so that the pixel rate is computed in 64 bits throughout.
  const std::uint64_t pixels = std::uint64_t{e.width} * e.height;
  return SignalInfo{
      .pixel_rate = pixels * e.refresh_numerator / e.refresh_denominator,
      .h_sync_freq = {e.height * e.refresh_numerator, e.refresh_denominator},
      .v_sync_freq = {e.refresh_numerator, e.refresh_denominator},
      .active_width = e.width,
      .active_height = e.height,
      .total_width = e.width,  // no blanking
      .total_height = e.height,
      .video_standard = kVideoStandardOther,
      .v_sync_freq_divider = v_sync_freq_divider,
      .scan_line_ordering = kScanLineOrderingProgressive,
  };
}

// The divider is 0 for a monitor mode and 1 for a target mode; otherwise both carry the same
// signal, so the two lists agree on the one mode.
MonitorMode MakeMonitorMode(const VirtualDisplayEntry& entry) {
  constexpr std::uint32_t kOriginDriver = 2;
  return MonitorMode{kOriginDriver, FillSignalInfo(entry, 0)};
}

TargetMode MakeTargetMode(const VirtualDisplayEntry& entry) {
  return TargetMode{FillSignalInfo(entry, 1), 0};
}

NtStatus Driver::EvtIddCxMonitorGetDefaultDescriptionModes(IddCxMonitor monitor,
                                                           std::span<MonitorMode> modes,
                                                           std::uint32_t* mode_count,
                                                           std::uint32_t* preferred_mode_index) {
  *mode_count = 1;
  // The count query leaves preferred_mode_index unwritten.
  if (modes.empty()) return kStatusSuccess;
  modes[0] = MakeMonitorMode(host_.monitor_context(monitor).entry);
  *preferred_mode_index = 0;
  return kStatusSuccess;
}

NtStatus Driver::EvtIddCxMonitorQueryTargetModes(IddCxMonitor monitor, std::span<TargetMode> modes,
                                                 std::uint32_t* mode_count) {
  *mode_count = 1;
  if (modes.empty()) return kStatusSuccess;
  // Only the first element is filled, however large the buffer is.
  modes[0] = MakeTargetMode(host_.monitor_context(monitor).entry);
  return kStatusSuccess;
}

NtStatus Driver::EvtIddCxMonitorAssignSwapChain(IddCxMonitor monitor, IddCxSwapChain swap_chain,
                                                IddEvent* next_surface,
                                                AdapterLuid render_adapter) {
  MonitorState& state = host_.monitor_context(monitor);
  // The monitor's state holds a single processor pointer, so the old processor is stopped before
  // Start sets up another. On the first assignment there is none yet.
  SwapChainProcessor::Stop(state, StopReason::Reassigned, clock_);
  // A swap chain we cannot drain is given back so that Windows may assign another.
  if (!SwapChainProcessor::Start(host_, state, swap_chain, render_adapter, next_surface))
    host_.delete_swap_chain(swap_chain);
  // Success even when Start failed, as the swap chain has already been deleted by then.
  return kStatusSuccess;
}

NtStatus Driver::EvtIddCxMonitorUnassignSwapChain(IddCxMonitor monitor) {
  SwapChainProcessor::Stop(host_.monitor_context(monitor), StopReason::Unassigned, clock_);
  return kStatusSuccess;
}

// Runs before the monitor object goes, while its context can still be read; a swap chain may never
// have been assigned.
void Driver::EvtMonitorCleanup(IddCxMonitor monitor) {
  SwapChainProcessor::Stop(host_.monitor_context(monitor), StopReason::MonitorRemoved, clock_);
}

}  // namespace vorn::driver
