#pragma once

#include "driver_protocol/session_layout.h"

namespace vorn::driver {

struct WdfDeviceObject;
struct IddCxAdapterObject;

class SwapChainProcessor;

// The context of the device object and, with the same two handles, of the adapter object.
struct DeviceState {
  WdfDeviceObject* device = nullptr;
  IddCxAdapterObject* adapter = nullptr;  // empty until the adapter exists
};

// The context of every monitor object.
struct MonitorState {
  SwapChainProcessor* processor = nullptr;  // none until a swap chain is assigned
  driver_protocol::VirtualDisplayEntry entry;
};

}  // namespace vorn::driver
