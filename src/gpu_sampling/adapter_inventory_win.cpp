/*
 * Lists the DXGI adapters in enumeration order and asks each hardware one, through a short-lived
 * Direct3D 11 device, whether it has a unified memory architecture. A failure of the factory, the
 * enumeration or a description ends the whole inventory with an error text. A failed memory query
 * only logs a warning, and the adapter is still listed without an answer.
 */
#include <d3d11.h>
#include <dxgi.h>
#include <wrl/client.h>

#include <cwchar>

#include "gpu_sampling/gpu_probe.h"
#include "gpu_sampling/renderer_error.h"
#include "gpu_sampling/renderer_log.h"
#include "platform/system_error.h"
#include "platform/win_text.h"

namespace vorn::gpu_sampling {
namespace {

using Microsoft::WRL::ComPtr;

std::string error_text(HRESULT hr) {
  return platform::SystemError::win32(static_cast<std::uint32_t>(hr)).to_display();
}

// The adapter's answer, or the error text of the call that failed.
std::expected<bool, std::string> unified_memory(IDXGIAdapter1* adapter) {
  ComPtr<ID3D11Device> device;
  // With an explicit adapter, Direct3D accepts only D3D_DRIVER_TYPE_UNKNOWN; another driver type
  // makes the call fail.
  HRESULT hr = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                                 D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr);
  if (FAILED(hr)) return std::unexpected(error_text(hr));
  if (!device) return std::unexpected(error_text(E_POINTER));
  D3D11_FEATURE_DATA_D3D11_OPTIONS2 options{};
  hr = device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS2, &options, sizeof options);
  if (FAILED(hr)) return std::unexpected(error_text(hr));
  return options.UnifiedMemoryArchitecture != FALSE;
}

}  // namespace

AdapterInventory inspect_adapter_memory() {
  ComPtr<IDXGIFactory1> factory;
  HRESULT hr =
      CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(hr)) return std::unexpected(error_text(hr));
  std::vector<AdapterMemory> adapters;
  for (UINT index = 0;; ++index) {
    ComPtr<IDXGIAdapter1> adapter;
    hr = factory->EnumAdapters1(index, adapter.GetAddressOf());
    // The index just past the last adapter ends the loop successfully. This code also counts as
    // FAILED, so it must be tested first.
    if (hr == static_cast<HRESULT>(kDxgiErrorNotFound)) return adapters;
    if (FAILED(hr)) return std::unexpected(error_text(hr));
    DXGI_ADAPTER_DESC1 desc{};
    hr = adapter->GetDesc1(&desc);
    if (FAILED(hr)) return std::unexpected(error_text(hr));
    AdapterMemory record;
    // The name sits in a fixed array, so the search for its terminator is bounded by the array's
    // size.
    record.description = platform::from_wide(std::wstring_view(
        desc.Description, wcsnlen(desc.Description, std::size(desc.Description))));
    record.software = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
    // Software adapters get no device, and their `unified` is left unassigned.
    if (!record.software) {
      auto unified = unified_memory(adapter.Get());
      if (unified) {
        record.unified = *unified;
      } else {
        log_renderer(LogLevel::Warn, "sampling-default",
                     inspection_warning_text(record.description, unified.error()));
      }
    }
    adapters.push_back(std::move(record));
  }
}

}  // namespace vorn::gpu_sampling
