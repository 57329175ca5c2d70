// SwDeviceCreate and SwDeviceClose live in cfgmgr32.dll from Windows 8 on and are missing from
// the mingw-w64 headers; they are declared here and resolved at run time from the system folder.

#include <windows.h>

#include <string>

#include "platform/win_proc.h"
#include "virtual_display/software_device.h"

namespace vorn::virtual_display {
namespace {

// Field order and types must match the Windows structure exactly, since cfgmgr32 reads this memory
// directly.
struct SwDeviceCreateInfo {  // SW_DEVICE_CREATE_INFO
  ULONG cbSize;
  PCWSTR pszInstanceId;
  PCWSTR pszzHardwareIds;
  PCWSTR pszzCompatibleIds;
  const GUID* pContainerId;
  ULONG CapabilityFlags;
  PCWSTR pszDeviceDescription;
  PCWSTR pszDeviceLocation;
  const SECURITY_DESCRIPTOR* pSecurityDescriptor;
};
// The size for 64-bit pointers: cbSize with padding takes 8 bytes, four pointers 32, the flags
// with padding 8 and the last three pointers 24, together 72. A 32-bit build stops here.
static_assert(sizeof(SwDeviceCreateInfo) == 72);

using HSwDevice = HANDLE;
using SwDeviceCreateCallback = VOID(WINAPI*)(HSwDevice, HRESULT, PVOID, PCWSTR);
using SwDeviceCreateFn = HRESULT(WINAPI*)(PCWSTR, PCWSTR, const SwDeviceCreateInfo*, ULONG,
                                          const void* properties, SwDeviceCreateCallback, PVOID,
                                          HSwDevice*);
using SwDeviceCloseFn = VOID(WINAPI*)(HSwDevice);

// Wraps a Win32 code in the Win32 facility of an HRESULT: 127 becomes 0x8007007F. Zero stays zero
// and so still reads as success.
std::uint32_t hresult_from_win32(DWORD code) {
  return code == 0 ? 0 : 0x80070000u | (code & 0xFFFFu);
}

// Adapts the calling convention and types of the platform callback. The cast of the id works
// because wchar_t has 16 bits on Windows.
VOID WINAPI on_created(HSwDevice device, HRESULT result, PVOID context, PCWSTR instance_id) {
  sw_device_created(device, static_cast<std::uint32_t>(result), context,
                    reinterpret_cast<const char16_t*>(instance_id));
}

// The view's length is lost here, so the text must be NUL-terminated, and the hardware id list
// must end in two NULs.
PCWSTR wide(std::u16string_view text) { return reinterpret_cast<PCWSTR>(text.data()); }

class Cfgmgr32SoftwareDevices final : public SoftwareDeviceApi {
 public:
  // A failure is only recorded, and create reports it later. The module is not freed, so the
  // function pointers stay valid for the rest of the process.
  Cfgmgr32SoftwareDevices() {
    module_ = LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module_ == nullptr) {
      load_error_ = hresult_from_win32(GetLastError());
      return;
    }
    create_ = platform::find_proc<SwDeviceCreateFn>(module_, "SwDeviceCreate");
    close_ = platform::find_proc<SwDeviceCloseFn>(module_, "SwDeviceClose");
    if (create_ == nullptr || close_ == nullptr)
      load_error_ = hresult_from_win32(ERROR_PROC_NOT_FOUND);
  }

  std::uint32_t create(const SoftwareDeviceDescription& d, void* context,
                       SwDeviceHandle* device) override {
    // Without this return a failed load would lead to a call through a null pointer.
    if (load_error_ != 0) return load_error_;
    // The texts are views of NUL-terminated literals, so their data can be passed as they are.
    GUID container{d.container_id.data1, d.container_id.data2, d.container_id.data3, {}};
    std::copy(std::begin(d.container_id.data4), std::end(d.container_id.data4), container.Data4);
    const SwDeviceCreateInfo info{sizeof(SwDeviceCreateInfo),
                                  wide(d.instance_id),
                                  wide(d.hardware_ids),
                                  nullptr,
                                  &container,
                                  d.capability_flags,
                                  wide(d.device_description),
                                  wide(d.device_location),
                                  nullptr};
    HSwDevice handle = nullptr;
    const HRESULT result = create_(wide(d.enumerator_name), wide(d.parent_device_instance), &info,
                                   0, nullptr, on_created, context, &handle);
    // The caller's handle is written only on success and otherwise keeps its earlier value.
    if (SUCCEEDED(result)) *device = handle;
    return static_cast<std::uint32_t>(result);
  }

  void close(SwDeviceHandle device) override {
    if (close_ != nullptr) close_(static_cast<HSwDevice>(device));
  }

 private:
  HMODULE module_ = nullptr;
  SwDeviceCreateFn create_ = nullptr;
  SwDeviceCloseFn close_ = nullptr;
  std::uint32_t load_error_ = 0;
};

}  // namespace

SoftwareDeviceApi& system_software_device() {
  // The library is loaded once, on the first call. A load failure is kept too, so later calls get
  // the same error without another try.
  static Cfgmgr32SoftwareDevices devices;
  return devices;
}

}  // namespace vorn::virtual_display
