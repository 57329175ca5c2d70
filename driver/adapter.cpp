// Device and adapter: the adapter is created once per device, on its first D0 entry.

#include "driver/driver.h"

namespace vorn::driver {

AdapterCaps MakeAdapterCaps() {
  const EndpointVersion version{1, 0, 0, 0};
  return AdapterCaps{
      .flags = 1,
      .max_display_pipeline_rate = 0,
      .max_monitors_supported = driver_protocol::kMaxVirtualDisplays,
      .endpoint_diagnostics =
          {
              .transmission_type = 3,
              .friendly_name = u"VORN Display",
              .model_name = u"VORN IDD",
              .manufacturer_name = u"VORN",
              .hardware_version = version,
              .firmware_version = version,
              .gamma_support = 1,
          },
      .static_desktop_reencode_frame_count = 0,
  };
}

NtStatus Driver::EvtDeviceAdd() {
  WdfDevice device = nullptr;
  if (const NtStatus status = host_.device_create(&device); !nt_success(status)) return status;
  host_.device_context(device).device = device;
  return host_.device_initialize(device);
}

NtStatus Driver::EvtDeviceD0Entry(WdfDevice device) {
  InitAdapter(host_.device_context(device));
  return kStatusSuccess;
}

void Driver::InitAdapter(DeviceState& state) {
  if (state.adapter != nullptr) return;
  IddCxAdapter adapter = nullptr;
  // A failure leaves the device without an adapter and is not retried: the session notices that
  // no virtual display appears.
  if (!nt_success(host_.adapter_init_async(state.device, MakeAdapterCaps(), &adapter))) return;
  state.adapter = adapter;
  host_.adapter_context(adapter) = DeviceState{state.device, adapter};
}

NtStatus Driver::EvtIddCxAdapterInitFinished(IddCxAdapter adapter, NtStatus adapter_init_status) {
  if (!nt_success(adapter_init_status)) return adapter_init_status;
  return OpenSession(host_.adapter_context(adapter));
}

NtStatus Driver::EvtIddCxAdapterCommitModes(IddCxAdapter) { return kStatusSuccess; }

// Monitors are created without a description, so there is nothing to parse.
NtStatus Driver::EvtIddCxParseMonitorDescription() { return kStatusInvalidParameter; }

}  // namespace vorn::driver
