#pragma once

// The graphics calls of the frame path: the DXGI factory, adapters and outputs, device and
// context, desktop duplication, textures and views, copies, swap chain and present, and the
// sampling pipeline. Every object is owned by one draw thread and keeps alive what it was made
// from (a context its device, a view its texture), as the system's reference counts do. A call
// returns its HRESULT and hands objects back through its out parameter, as the system's own calls
// do, so that the portable code applies one error rule to every backend. Backend:
// graphics_api_win.cpp (DXGI and Direct3D 11, graphics_api_win.h).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "display/display.h"
#include "display/display_config.h"
#include "gpu_sampling/regions/region.h"
#include "gpu_sampling/renderer_error.h"
#include "renderer_host/renderer_trace.h"

namespace vorn::gpu_renderer {

using HResult = std::uint32_t;
using gpu_sampling::RendererError;
using gpu_sampling::regions::Region;
using gpu_sampling::regions::RegionList;
using gpu_sampling::regions::Size;
using renderer_host::WindowHandle;

inline bool failed(HResult result) { return static_cast<std::int32_t>(result) < 0; }

inline constexpr HResult kSOk = 0;
inline constexpr HResult kDxgiErrorWaitTimeout = 0x887A0027;
inline constexpr HResult kDxgiErrorInvalidCall = 0x887A0001;
inline constexpr HResult kDxgiErrorMoreData = 0x887A0003;
inline constexpr HResult kDxgiStatusOccluded = 0x087A0001;

inline constexpr std::uint32_t kFormatB8G8R8A8Unorm = 87;
inline constexpr std::uint32_t kFormatR32G32B32A32Float = 2;
inline constexpr std::uint32_t kBindShaderResource = 0x8;
inline constexpr std::uint32_t kBindRenderTarget = 0x20;

using display::Rect;  // a desktop rectangle, as RECT
using Luid = display::AdapterLuid;

struct AdapterDesc {
  std::u16string description;  // may carry the trailing zeros of a fixed buffer
  Luid luid;
};

struct OutputDesc {
  std::u16string device_name;
  Rect desktop;
  bool attached = false;
  std::uint32_t rotation = 1;  // DXGI_MODE_ROTATION: 1 identity
  std::uintptr_t monitor = 0;
};

// D3D11_TEXTURE2D_DESC.
struct TextureDesc {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mip_levels = 1;
  std::uint32_t array_size = 1;
  std::uint32_t format = kFormatB8G8R8A8Unorm;
  std::uint32_t sample_count = 1;
  std::uint32_t sample_quality = 0;
  std::uint32_t usage = 0;  // D3D11_USAGE_DEFAULT
  std::uint32_t bind_flags = 0;
  std::uint32_t cpu_access_flags = 0;
  std::uint32_t misc_flags = 0;
  bool operator==(const TextureDesc&) const = default;
};

// D3D11_BOX.
struct Box {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t front = 0;
  std::uint32_t right = 0;
  std::uint32_t bottom = 0;
  std::uint32_t back = 1;
  bool operator==(const Box&) const = default;
};

// DXGI_OUTDUPL_FRAME_INFO without the pointer position and shape, which nothing reads.
struct FrameInfo {
  std::int64_t last_present_time = 0;  // 0: no new desktop image
  std::int64_t last_mouse_update_time = 0;
  std::uint32_t accumulated_frames = 0;
  bool rects_coalesced = false;
  bool protected_content_masked_out = false;
  std::uint32_t total_metadata_buffer_size = 0;
  std::uint32_t pointer_shape_buffer_size = 0;
};

// DXGI_OUTDUPL_MOVE_RECT: 24 bytes.
struct MoveRect {
  std::int32_t source_x = 0;
  std::int32_t source_y = 0;
  Region destination;
  bool operator==(const MoveRect&) const = default;
};
static_assert(sizeof(MoveRect) == 24 && sizeof(Region) == 16);

// DXGI_OUTDUPL_DESC.
struct DuplicationDesc {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_numerator = 0;
  std::uint32_t refresh_denominator = 0;
  std::uint32_t format = 0;
  std::uint32_t rotation = 0;
  bool desktop_image_in_system_memory = false;
};

// DXGI_SWAP_CHAIN_DESC1.
struct SwapChainDesc {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format = kFormatB8G8R8A8Unorm;
  bool stereo = false;
  std::uint32_t sample_count = 1;
  std::uint32_t sample_quality = 0;
  std::uint32_t buffer_usage = 0x20;  // DXGI_USAGE_RENDER_TARGET_OUTPUT
  std::uint32_t buffer_count = 2;
  std::uint32_t scaling = 0;      // DXGI_SCALING_STRETCH
  std::uint32_t swap_effect = 4;  // DXGI_SWAP_EFFECT_FLIP_DISCARD
  std::uint32_t alpha_mode = 3;   // DXGI_ALPHA_MODE_IGNORE
  std::uint32_t flags = 0;
  bool operator==(const SwapChainDesc&) const = default;
};

// The D3D11CreateDevice arguments the renderer chooses; the driver type is always "unknown"
// (the adapter decides) and no software module is given.
struct DeviceRequest {
  std::uint32_t flags = 0;
  std::uint32_t feature_levels[2] = {};
  std::uint32_t feature_level_count = 0;
  std::uint32_t sdk_version = 0;
};

class Texture {
 public:
  virtual ~Texture() = default;
  virtual TextureDesc desc() const = 0;  // ID3D11Texture2D::GetDesc
};

class ShaderView {
 public:
  virtual ~ShaderView() = default;
};

class TargetView {
 public:
  virtual ~TargetView() = default;
};

// IDXGIResource: the desktop image of an acquired frame.
class Resource {
 public:
  virtual ~Resource() = default;
  virtual HResult query_texture(std::unique_ptr<Texture>& texture) = 0;
};

// SamplingPipeline::render_regions: the Direct3D pipeline on Windows, the CPU pipeline on the
// simulated machine. Regions in source pixels; none for the whole frame.
class SamplingPipeline {
 public:
  virtual ~SamplingPipeline() = default;
  virtual std::expected<void, RendererError> render_regions(
      ShaderView& source, Size source_size, TargetView& target, Size target_size,
      const std::optional<RegionList>& regions) = 0;
};

class Context {
 public:
  virtual ~Context() = default;
  virtual void copy_resource(Texture& destination, Texture& source) = 0;
  virtual void copy_subresource_region(Texture& destination, std::uint32_t x, std::uint32_t y,
                                       Texture& source, const Box& box) = 0;
};

// A texture that is both drawn into and read, with its two views.
struct RenderTexture {
  std::unique_ptr<Texture> texture;
  std::unique_ptr<ShaderView> view;
  std::unique_ptr<TargetView> target;
};

class Device {
 public:
  virtual ~Device() = default;
  // create_render_texture of the sampling module, with its own call names and texts.
  virtual std::expected<RenderTexture, RendererError> create_render_texture(
      std::uint32_t width, std::uint32_t height, std::uint32_t format) = 0;
  virtual HResult create_texture(const TextureDesc& desc, std::unique_ptr<Texture>& texture) = 0;
  virtual HResult create_shader_view(Texture& texture, std::unique_ptr<ShaderView>& view) = 0;
  virtual HResult create_target_view(Texture& texture, std::unique_ptr<TargetView>& view) = 0;
  virtual HResult removed_reason() = 0;  // ID3D11Device::GetDeviceRemovedReason
  // SamplingPipeline::new on this device and its immediate context.
  virtual std::expected<std::unique_ptr<SamplingPipeline>, RendererError> create_pipeline(
      Context& context, bool high_performance) = 0;
};

class Duplication {
 public:
  virtual ~Duplication() = default;
  virtual DuplicationDesc desc() = 0;
  virtual HResult acquire_next_frame(std::uint32_t timeout_ms, FrameInfo& info,
                                     std::unique_ptr<Resource>& resource) = 0;
  virtual HResult release_frame() = 0;
  // Buffer sizes and the required size in bytes, as DXGI counts them.
  virtual HResult frame_move_rects(std::uint32_t buffer_bytes, MoveRect* buffer,
                                   std::uint32_t& required_bytes) = 0;
  virtual HResult frame_dirty_rects(std::uint32_t buffer_bytes, Region* buffer,
                                    std::uint32_t& required_bytes) = 0;
};

class Output {
 public:
  virtual ~Output() = default;
  virtual HResult get_desc(OutputDesc& desc) = 0;
  // IDXGIOutput::QueryInterface(IDXGIOutput1): the same output, able to duplicate.
  virtual HResult query_output1(std::unique_ptr<Output>& output1) = 0;
  virtual HResult duplicate_output(Device& device, std::unique_ptr<Duplication>& duplication) = 0;
};

class SwapChain {
 public:
  virtual ~SwapChain() = default;
  virtual HResult present(std::uint32_t sync_interval, std::uint32_t flags) = 0;
  virtual HResult get_buffer(std::uint32_t index, std::unique_ptr<Texture>& buffer) = 0;
};

// IDXGIFactory2, the adapter's parent.
class SwapChainFactory {
 public:
  virtual ~SwapChainFactory() = default;
  virtual HResult create_swap_chain_for_hwnd(Device& device, WindowHandle window,
                                             const SwapChainDesc& desc,
                                             std::unique_ptr<SwapChain>& swap_chain) = 0;
  virtual HResult make_window_association(WindowHandle window, std::uint32_t flags) = 0;
};

class Adapter {
 public:
  virtual ~Adapter() = default;
  virtual HResult enum_outputs(std::uint32_t index, std::unique_ptr<Output>& output) = 0;
  virtual HResult get_desc1(AdapterDesc& desc) = 0;
  // D3D11CreateDevice on this adapter.
  virtual HResult create_device(const DeviceRequest& request, std::unique_ptr<Device>& device,
                                std::unique_ptr<Context>& context) = 0;
  virtual HResult parent_factory2(std::unique_ptr<SwapChainFactory>& factory) = 0;
};

// IDXGIFactory1.
class Factory {
 public:
  virtual ~Factory() = default;
  virtual HResult enum_adapters1(std::uint32_t index, std::unique_ptr<Adapter>& adapter) = 0;
};

class GraphicsSystem {
 public:
  virtual ~GraphicsSystem() = default;
  virtual HResult create_factory1(std::unique_ptr<Factory>& factory) = 0;  // CreateDXGIFactory1
};

}  // namespace vorn::gpu_renderer
