#pragma once

// The Direct3D 11 sampling pipeline; Windows build only.

#include <d3d11.h>
#include <wrl/client.h>

#include <expected>
#include <optional>
#include <string_view>

#include "gpu_sampling/hlsl_compiler.h"
#include "gpu_sampling/render_plan.h"
#include "gpu_sampling/renderer_error.h"

namespace vorn::gpu_sampling {

using Microsoft::WRL::ComPtr;

struct RenderTexture {
  ComPtr<ID3D11Texture2D> texture;
  ComPtr<ID3D11ShaderResourceView> view;
  ComPtr<ID3D11RenderTargetView> target;
};

// A texture that passes both read and draw into, with its two views.
std::expected<RenderTexture, RendererError> create_render_texture(ID3D11Device* device, UINT width,
                                                                  UINT height, DXGI_FORMAT format);

std::expected<ComPtr<ID3D11PixelShader>, RendererError> create_pixel_shader(
    ID3D11Device* device, const Bytecode& bytecode);

// The program texts a pipeline compiles: the sampling text (vertex_main and pixel_main) and,
// for quality mode, the compiled high-quality programs.
struct PipelinePrograms {
  std::string_view sampling_text;
  const ProgramSet* high_quality = nullptr;
};

// The embedded programs, with the process-wide high-quality program cache.
PipelinePrograms embedded_programs();

class SamplingPipeline {
 public:
  static std::expected<SamplingPipeline, RendererError> create(
      ComPtr<ID3D11Device> device, ComPtr<ID3D11DeviceContext> context, bool high_performance,
      const PipelinePrograms& programs = embedded_programs());

  // Resamples the source into the target, only within the mapped dirty regions when a list is
  // given (in source pixels). Leaves the context's rasterizer state, viewports and scissor
  // rectangles as it found them. Fails only while creating intermediates.
  std::expected<void, RendererError> render_regions(ID3D11ShaderResourceView* source,
                                                    Size source_size,
                                                    ID3D11RenderTargetView* target,
                                                    Size target_size,
                                                    const std::optional<RegionList>& regions);

  bool high_performance() const { return !defringe_; }

 private:
  SamplingPipeline() = default;
  std::expected<void, RendererError> rebuild_intermediates(const RenderPlan& plan, Size source,
                                                           Size target);
  void draw_regions(ID3D11ShaderResourceView* source, ID3D11RenderTargetView* target,
                    Size target_size, ID3D11PixelShader* shader, const RegionList& regions);
  ID3D11PixelShader* shader_of(Program program) const;

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<ID3D11VertexShader> vertex_shader_;
  ComPtr<ID3D11PixelShader> pixel_shader_;
  ComPtr<ID3D11SamplerState> sampler_;
  ComPtr<ID3D11Buffer> parameters_;
  ComPtr<ID3D11RasterizerState> rasterizer_;
  ComPtr<ID3D11PixelShader> defringe_;
  ComPtr<ID3D11PixelShader> horizontal_;
  ComPtr<ID3D11PixelShader> vertical_;
  ComPtr<ID3D11PixelShader> upscale_;
  std::optional<RenderTexture> intermediate_a_;
  std::optional<RenderTexture> intermediate_b_;
  IntermediatesKey key_;
};

}  // namespace vorn::gpu_sampling
