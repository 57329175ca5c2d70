#pragma once

// The draw loop's graphics objects: the output that shows the source display, the render
// device on its adapter, the render textures, and their release.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "gpu_renderer/first_frame_trace.h"
#include "gpu_renderer/graphics_api.h"

namespace vorn::gpu_renderer {

// The one rule for a call that hands back an object: a failure goes through gpu_call_error (and
// drops what the call handed back anyway); success without an object counts as E_POINTER.
template <class T>
std::expected<void, RendererError> check_made(std::string_view call, HResult result,
                                              std::unique_ptr<T>& made) {
  if (failed(result)) {
    made.reset();
    return std::unexpected(gpu_sampling::gpu_call_error(call, result));
  }
  if (!made) return std::unexpected(gpu_sampling::gpu_call_error(call, gpu_sampling::kEPointer));
  return {};
}

std::expected<void, RendererError> check_call(std::string_view call, HResult result);

struct SourceOutput {
  std::unique_ptr<Adapter> adapter;
  std::unique_ptr<Output> output;  // queried for IDXGIOutput1
};

// The first output, in adapter order and then output order, whose desktop coordinates equal
// `source`; OutputUnavailable naming the rectangle when none does.
std::expected<SourceOutput, RendererError> find_output_for_source(GraphicsSystem& graphics,
                                                                  const Rect& source);

struct RenderDevice {
  std::unique_ptr<Device> device;
  std::unique_ptr<Context> context;
};

// The arguments of D3D11CreateDevice: BGRA support only, feature levels 11_1 then 11_0.
DeviceRequest render_device_request();

std::expected<RenderDevice, RendererError> create_render_device(Adapter& adapter);

// The cached frame: a B8G8R8A8 render texture of the target size.
struct TextureTarget {
  RenderTexture texture;

  // Traced as "TextureTarget::new".
  static std::expected<TextureTarget, RendererError> create(FirstFrameTrace& trace, Device& device,
                                                            std::uint32_t width,
                                                            std::uint32_t height);
};

struct SourceCopy {
  std::unique_ptr<Texture> texture;
  std::unique_ptr<ShaderView> view;
};

// A shader-readable texture shaped as the acquired one (default usage, no CPU access).
std::expected<SourceCopy, RendererError> create_source_texture(Device& device,
                                                               const TextureDesc& acquired);

// What the draw loop builds and lends to the frame loop.
struct DrawState {
  std::optional<TextureTarget> cached_frame;
  std::unique_ptr<Device> device;
  std::unique_ptr<Context> context;
  std::unique_ptr<SwapChain> swap_chain;
  std::unique_ptr<TargetView> back_buffer_view;
  std::unique_ptr<Texture> back_buffer;
  Size target;
  std::uint32_t refresh_millihz = 0;
  bool full_frame_copy = false;
  bool static_refresh = false;
  bool high_performance = true;  // the option, or the probe's answer when it is unset
  std::unique_ptr<SamplingPipeline> pipeline;
};

// Releases, in this order: device, context, swap chain, back buffer view, back buffer,
// pipeline, then the cached frame's texture and views.
void drop_capture_resources(DrawState& state);

}  // namespace vorn::gpu_renderer
