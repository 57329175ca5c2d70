#pragma once

// The device and adapter objects of the hosts that are not the Windows framework (the
// simulated driver host and the tests): nothing but their DeviceState context.

#include "driver/driver_state.h"

namespace vorn::driver {

struct WdfDeviceObject {
  DeviceState state;
};

struct IddCxAdapterObject {
  DeviceState state;
};

}  // namespace vorn::driver
