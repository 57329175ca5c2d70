#pragma once

// What the indirect display driver's logic needs of its driver framework (UMDF 2 with IddCx
// 1.4, Direct3D 11 and DXGI for the swap chains), in our own terms. The Windows binding
// translates each call to the framework's function of the name given in its comment; the
// simulated driver host and the tests implement it on their own. Framework objects are opaque
// handles; each host defines the object types behind them.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include "driver/driver_state.h"

namespace vorn::driver {

using NtStatus = std::int32_t;
using HResult = std::int32_t;

inline constexpr NtStatus kStatusSuccess = 0;
inline constexpr NtStatus kStatusInvalidParameter = static_cast<NtStatus>(0xC000000D);
inline constexpr HResult kEPending = static_cast<HResult>(0x8000000A);

constexpr bool nt_success(NtStatus status) { return status >= 0; }
constexpr bool hr_failed(HResult hr) { return hr < 0; }

struct WdfDeviceObject;
struct IddCxAdapterObject;
struct IddCxMonitorObject;
struct IddCxSwapChainObject;
using WdfDevice = WdfDeviceObject*;            // WDFDEVICE
using IddCxAdapter = IddCxAdapterObject*;      // IDDCX_ADAPTER
using IddCxMonitor = IddCxMonitorObject*;      // IDDCX_MONITOR
using IddCxSwapChain = IddCxSwapChainObject*;  // IDDCX_SWAPCHAIN

struct AdapterLuid {
  std::uint32_t low = 0;
  std::int32_t high = 0;
  bool operator==(const AdapterLuid&) const = default;
};

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
  bool operator==(const Guid&) const = default;
};

struct EndpointVersion {  // IDDCX_ENDPOINT_VERSION
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
  std::uint64_t sku = 0;
};

struct EndpointDiagnostics {  // IDDCX_ENDPOINT_DIAGNOSTIC_INFO
  std::uint32_t transmission_type = 0;
  std::u16string_view friendly_name;
  std::u16string_view model_name;
  std::u16string_view manufacturer_name;
  EndpointVersion hardware_version;
  EndpointVersion firmware_version;
  std::uint32_t gamma_support = 0;
};

struct AdapterCaps {  // IDDCX_ADAPTER_CAPS
  std::uint32_t flags = 0;
  std::uint64_t max_display_pipeline_rate = 0;
  std::uint32_t max_monitors_supported = 0;
  EndpointDiagnostics endpoint_diagnostics;
  std::uint32_t static_desktop_reencode_frame_count = 0;
};

struct MonitorInfo {  // IDDCX_MONITOR_INFO with its IDDCX_MONITOR_DESCRIPTION
  std::uint32_t monitor_type = 0;
  std::uint32_t connector_index = 0;
  std::uint32_t description_type = 0;
  std::span<const std::uint8_t> description;
  Guid container_id;
};

struct MonitorArrival {  // IDARG_OUT_MONITORARRIVAL
  AdapterLuid os_adapter_luid;
  std::uint32_t os_target_id = 0;
};

struct Rational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
  bool operator==(const Rational&) const = default;
};

struct SignalInfo {  // DISPLAYCONFIG_VIDEO_SIGNAL_INFO
  std::uint64_t pixel_rate = 0;
  Rational h_sync_freq;
  Rational v_sync_freq;
  std::uint32_t active_width = 0;
  std::uint32_t active_height = 0;
  std::uint32_t total_width = 0;
  std::uint32_t total_height = 0;
  std::uint32_t video_standard = 0;
  std::uint32_t v_sync_freq_divider = 0;
  std::uint32_t scan_line_ordering = 0;
  bool operator==(const SignalInfo&) const = default;
};

struct MonitorMode {  // IDDCX_MONITOR_MODE
  std::uint32_t origin = 0;
  SignalInfo signal;
};

struct TargetMode {  // IDDCX_TARGET_MODE
  SignalInfo signal;
  std::uint64_t required_bandwidth = 0;
};

// A waitable event: a manual-reset one the driver creates, or the swap chain's next-surface
// event, which the framework owns.
class IddEvent {
 public:
  virtual ~IddEvent() = default;
  virtual void set() = 0;
  virtual bool is_signalled() = 0;  // a wait with a zero time-out
};

// The Direct3D 11 device the driver binds to a swap chain; destroying it releases the reference.
class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
};

// A surface acquired from a swap chain; destroying it releases the reference unread.
class AcquiredSurface {
 public:
  virtual ~AcquiredSurface() = default;
};

class IddHost {
 public:
  virtual ~IddHost() = default;

  // IddCxDeviceInitConfig with the driver's callbacks, then WdfDeviceCreate with a DeviceState
  // context on the device object.
  virtual NtStatus device_create(WdfDevice* device) = 0;
  // IddCxDeviceInitialize.
  virtual NtStatus device_initialize(WdfDevice device) = 0;
  virtual DeviceState& device_context(WdfDevice device) = 0;

  // IddCxAdapterInitAsync with a DeviceState context on the adapter object. The framework later
  // reports the outcome through Driver::EvtIddCxAdapterInitFinished.
  virtual NtStatus adapter_init_async(WdfDevice device, const AdapterCaps& caps,
                                      IddCxAdapter* adapter) = 0;
  virtual DeviceState& adapter_context(IddCxAdapter adapter) = 0;

  // IddCxMonitorCreate with a MonitorState context whose cleanup callback is
  // Driver::EvtMonitorCleanup, which the framework runs before the monitor object goes.
  virtual NtStatus monitor_create(IddCxAdapter adapter, const MonitorInfo& info,
                                  IddCxMonitor* monitor) = 0;
  virtual MonitorState& monitor_context(IddCxMonitor monitor) = 0;
  // IddCxMonitorArrival.
  virtual NtStatus monitor_arrival(IddCxMonitor monitor, MonitorArrival* arrival) = 0;
  // WdfObjectDelete on a monitor and on a swap chain.
  virtual void delete_monitor(IddCxMonitor monitor) = 0;
  virtual void delete_swap_chain(IddCxSwapChain swap_chain) = 0;

  // CreateDXGIFactory2, EnumAdapterByLuid and D3D11CreateDevice (BGRA support, default feature
  // levels) on the render adapter; the factory and adapter references are released before it
  // returns.
  virtual std::expected<std::unique_ptr<RenderDevice>, HResult> create_render_device(
      AdapterLuid render_adapter) = 0;
  // The device's IDXGIDevice given to IddCxSwapChainSetDevice (the interface is released after).
  virtual HResult swap_chain_set_device(IddCxSwapChain swap_chain, RenderDevice& device) = 0;
  // IddCxSwapChainReleaseAndAcquireBuffer: returns the previous buffer, takes the next one.
  virtual HResult swap_chain_release_and_acquire_buffer(
      IddCxSwapChain swap_chain, std::unique_ptr<AcquiredSurface>* surface) = 0;
  // IddCxSwapChainFinishedProcessingFrame.
  virtual HResult swap_chain_finished_processing_frame(IddCxSwapChain swap_chain) = 0;

  // CreateEventW: manual-reset, not signalled, unnamed; nullptr when it cannot be created.
  virtual std::unique_ptr<IddEvent> create_event() = 0;
  // WaitForMultipleObjects on the two events, either one, without time-out: 0 or 1 names the
  // signalled event, anything else is a failed wait.
  virtual int wait_for_either(IddEvent& first, IddEvent& second) = 0;
};

}  // namespace vorn::driver
