#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "core/clock.h"
#include "platform/system_error.h"

namespace vorn::virtual_display {

// The platform's handle of a software device (HSWDEVICE).
using SwDeviceHandle = void*;

struct DeviceGuid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

// What SwDeviceCreate is given: the enumerator, the parent and the SW_DEVICE_CREATE_INFO fields.
// The hardware id list is double-NUL-terminated; there are no compatible ids, no security
// descriptor and no properties.
struct SoftwareDeviceDescription {
  std::u16string_view enumerator_name;
  std::u16string_view parent_device_instance;
  std::u16string_view instance_id;
  std::u16string_view hardware_ids;
  DeviceGuid container_id;
  std::uint32_t capability_flags;
  std::u16string_view device_description;
  std::u16string_view device_location;
};

// The software-device calls of the platform. Production uses system_software_device(); tests
// inject a fake.
class SoftwareDeviceApi {
 public:
  virtual ~SoftwareDeviceApi() = default;
  // SwDeviceCreate. On success (S_OK) `*device` is set and the platform later calls
  // sw_device_created(device, result, context, instance id) once, on a thread of its own.
  // Any other result is a failing HRESULT and no callback follows.
  virtual std::uint32_t create(const SoftwareDeviceDescription& description, void* context,
                               SwDeviceHandle* device) = 0;
  // SwDeviceClose: removes the device and every monitor on it.
  virtual void close(SwDeviceHandle device) = 0;
};

// The platform's software devices: cfgmgr32 on Windows, the simulated machine on Linux.
SoftwareDeviceApi& system_software_device();

// The completion callback given to SwDeviceCreate, with the context create_virtual_display
// passed. A callback that comes after the creation gave up is dropped.
void sw_device_created(SwDeviceHandle device, std::uint32_t create_result, void* context,
                       const char16_t* device_instance_id);

// The virtual display device of a session. Destroying it closes the device, which removes
// every virtual monitor.
class VirtualDisplayDevice {
 public:
  VirtualDisplayDevice(SoftwareDeviceApi& api, SwDeviceHandle handle)
      : api_(&api), handle_(handle) {}
  VirtualDisplayDevice(VirtualDisplayDevice&& other) noexcept
      : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}
  VirtualDisplayDevice& operator=(VirtualDisplayDevice&&) = delete;
  ~VirtualDisplayDevice() {
    if (handle_ != nullptr) api_->close(handle_);
  }

  SwDeviceHandle handle() const { return handle_; }

 private:
  SoftwareDeviceApi* api_;
  SwDeviceHandle handle_;
};

inline constexpr std::uint32_t kErrorCancelled = 1223;           // ERROR_CANCELLED
inline constexpr std::uint32_t kErrorTimeout = 1460;             // ERROR_TIMEOUT
inline constexpr std::uint32_t kHResultInvalidArg = 0x80070057;  // E_INVALIDARG

// Creates the software device whose hardware id the driver's INF names and waits up to 10
// seconds for the platform to report it, looking at `cancel` at least every 50 ms. Every failed,
// cancelled or timed-out creation closes the device it got. The error carries the HRESULT.
std::expected<VirtualDisplayDevice, platform::SystemError> create_virtual_display(
    const std::atomic<bool>& cancel, core::Clock& clock, SoftwareDeviceApi& api);

}  // namespace vorn::virtual_display
