/*
 * Finds the output showing a given desktop rectangle, creates a D3D11 device on an adapter, builds
 * the textures that frames are copied or drawn into, and releases a DrawState's graphics objects.
 * Failures travel as RendererError values: a failed HRESULT is turned into an error naming the
 * call, and a success that hands back no object is an error too. find_output_for_source returns
 * the adapter together with its output because desktop duplication needs a device made on the
 * adapter that owns the output.
 */
#include "gpu_renderer/capture_device.h"

#include <string>

namespace vorn::gpu_renderer {

using gpu_sampling::gpu_call_error;

std::expected<void, RendererError> check_call(std::string_view call, HResult result) {
  if (failed(result)) return std::unexpected(gpu_call_error(call, result));
  return {};
}

std::expected<SourceOutput, RendererError> find_output_for_source(GraphicsSystem& graphics,
                                                                  const Rect& source) {
  std::unique_ptr<Factory> factory;
  if (auto made = check_made("CreateDXGIFactory1", graphics.create_factory1(factory), factory);
      !made)
    return std::unexpected(made.error());
  // Has no upper bound of its own: the loop ends with a match, an error, or the adapter list
  // running out.
  for (std::uint32_t a = 0;; ++a) {
    std::unique_ptr<Adapter> adapter;
    const HResult enumerated = factory->enum_adapters1(a, adapter);
    // Tested before check_made because NotFound is itself a failure code; here it marks the end of
    // the adapters, not a broken call.
    if (enumerated == gpu_sampling::kDxgiErrorNotFound)
      return std::unexpected(RendererError{
          RendererError::Kind::OutputUnavailable,
          "no DXGI output matches source rectangle (" + std::to_string(source.left) + ", " +
              std::to_string(source.top) + ")-(" + std::to_string(source.right) + ", " +
              std::to_string(source.bottom) + ")"});
    if (auto made = check_made("IDXGIFactory1::EnumAdapters1", enumerated, adapter); !made)
      return std::unexpected(made.error());
    for (std::uint32_t o = 0;; ++o) {
      std::unique_ptr<Output> output;
      const HResult listed = adapter->enum_outputs(o, output);
      // Ends this adapter's outputs only; the outer loop goes on to the next adapter.
      if (listed == gpu_sampling::kDxgiErrorNotFound) break;
      if (auto made = check_made("IDXGIAdapter::EnumOutputs", listed, output); !made)
        return std::unexpected(made.error());
      OutputDesc desc;
      if (auto read = check_call("IDXGIOutput::GetDesc", output->get_desc(desc)); !read)
        return std::unexpected(read.error());
      // The whole rectangle must be equal, not just overlap: an output at (0, 0)-(1920, 1080) is
      // passed over for a source of (0, 0)-(1920, 1200).
      if (desc.desktop != source) continue;
      std::unique_ptr<Output> output1;
      if (auto made = check_made("IDXGIOutput::QueryInterface(IDXGIOutput1)",
                                 output->query_output1(output1), output1);
          !made)
        return std::unexpected(made.error());
      return SourceOutput{std::move(adapter), std::move(output1)};
    }
  }
}

DeviceRequest render_device_request() {
  DeviceRequest request;
  request.flags = 0x20;                // D3D11_CREATE_DEVICE_BGRA_SUPPORT
  // D3D11 tries the levels in array order, so 11_0 is used only where 11_1 is not available.
  request.feature_levels[0] = 0xb100;  // D3D_FEATURE_LEVEL_11_1
  request.feature_levels[1] = 0xb000;  // D3D_FEATURE_LEVEL_11_0
  request.feature_level_count = 2;
  request.sdk_version = 7;  // D3D11_SDK_VERSION
  return request;
}

std::expected<RenderDevice, RendererError> create_render_device(Adapter& adapter) {
  RenderDevice made;
  const HResult result = adapter.create_device(render_device_request(), made.device, made.context);
  if (failed(result)) return std::unexpected(gpu_call_error("D3D11CreateDevice", result));
  if (!made.device) return std::unexpected(RendererError::failure("D3D11 returned no device"));
  if (!made.context)
    return std::unexpected(RendererError::failure("D3D11 returned no immediate context"));
  return made;
}

std::expected<TextureTarget, RendererError> TextureTarget::create(FirstFrameTrace& trace,
                                                                  Device& device,
                                                                  std::uint32_t width,
                                                                  std::uint32_t height) {
  auto texture = trace.traced("TextureTarget::new", [&] {
    return device.create_render_texture(width, height, kFormatB8G8R8A8Unorm);
  });
  if (!texture) return std::unexpected(texture.error());
  return TextureTarget{std::move(*texture)};
}

std::expected<SourceCopy, RendererError> create_source_texture(Device& device,
                                                               const TextureDesc& acquired) {
  // Size and format come from the acquired texture, because a D3D11 copy needs matching dimensions
  // and compatible formats. The fields that govern use and access are then replaced.
  TextureDesc desc = acquired;
  // Zero is D3D11_USAGE_DEFAULT, which lets the GPU both write the copy and read it in a shader.
  desc.usage = 0;
  desc.bind_flags = kBindShaderResource;
  desc.cpu_access_flags = 0;
  desc.misc_flags = 0;
  SourceCopy copy;
  HResult result = device.create_texture(desc, copy.texture);
  if (failed(result))
    return std::unexpected(gpu_call_error("ID3D11Device::CreateTexture2D", result));
  if (!copy.texture) return std::unexpected(RendererError::failure("D3D11 returned no texture"));
  result = device.create_shader_view(*copy.texture, copy.view);
  if (failed(result))
    return std::unexpected(gpu_call_error("ID3D11Device::CreateShaderResourceView", result));
  if (!copy.view) return std::unexpected(RendererError::failure("D3D11 returned no SRV"));
  return copy;
}

// Resetting an empty pointer does nothing, so this also works on a partly built state or when
// called twice. The target size, refresh rate and option flags are left as they are.
void drop_capture_resources(DrawState& state) {
  state.device.reset();
  state.context.reset();
  state.swap_chain.reset();
  state.back_buffer_view.reset();
  state.back_buffer.reset();
  state.pipeline.reset();
  // The parts are reset one by one before the optional, since plain destruction would release them
  // in reverse order of declaration.
  if (state.cached_frame) {
    state.cached_frame->texture.texture.reset();
    state.cached_frame->texture.view.reset();
    state.cached_frame->texture.target.reset();
    state.cached_frame.reset();
  }
}

}  // namespace vorn::gpu_renderer
