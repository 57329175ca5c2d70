/*
 * Runs the planned passes on a Direct3D 11 device. Creation compiles the programs and builds the
 * fixed state once; each render call then asks the planner for passes, rebuilds the intermediates
 * if the sizes changed, and draws every pass region by region with a scissored triangle. The size
 * key and the two intermediates must stay in step, since drawing relies on the key to know that
 * the textures exist. Rasterizer state, viewports and scissors are restored afterwards, but the
 * other bindings set for drawing are not.
 */
#include "gpu_sampling/sampling_pipeline_win.h"

#include <cfloat>

#include "gpu_sampling/shader_texts.h"

namespace vorn::gpu_sampling {
namespace {

// The most viewports or scissor rectangles Direct3D 11 binds at once, so the arrays below can hold
// whatever the caller had set.
constexpr UINT kSavedStateSlots = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;

std::uint32_t code_of(HRESULT hr) { return static_cast<std::uint32_t>(hr); }

RECT to_rect(const Region& r) { return {r.left, r.top, r.right, r.bottom}; }

D3D11_SAMPLER_DESC sampler_desc() {
  D3D11_SAMPLER_DESC desc{};
  desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  desc.AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
  desc.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
  desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  desc.MipLODBias = 0.0f;
  desc.MaxAnisotropy = 0;
  desc.ComparisonFunc = static_cast<D3D11_COMPARISON_FUNC>(0);
  desc.MinLOD = 0.0f;
  desc.MaxLOD = FLT_MAX;
  return desc;
}

D3D11_RASTERIZER_DESC rasterizer_desc() {
  D3D11_RASTERIZER_DESC desc{};
  desc.FillMode = D3D11_FILL_SOLID;
  // With clockwise triangles as front faces, the vertex program must emit its triangle clockwise
  // or nothing is drawn.
  desc.CullMode = D3D11_CULL_BACK;
  desc.FrontCounterClockwise = FALSE;
  desc.DepthClipEnable = TRUE;
  // Without this the rectangles set in draw_regions would be ignored and each draw would cover the
  // whole viewport.
  desc.ScissorEnable = TRUE;
  desc.MultisampleEnable = FALSE;
  desc.AntialiasedLineEnable = FALSE;
  return desc;
}

// The context state render_regions must leave as it found it.
class SavedRasterizerState {
 public:
  explicit SavedRasterizerState(ID3D11DeviceContext* context) : context_(context) {
    context_->RSGetState(state_.GetAddressOf());
    // The count goes in as the array's capacity and comes back as the number bound, so it has to
    // be set before each query.
    viewport_count_ = kSavedStateSlots;
    context_->RSGetViewports(&viewport_count_, viewports_);
    scissor_count_ = kSavedStateSlots;
    context_->RSGetScissorRects(&scissor_count_, scissors_);
  }
  ~SavedRasterizerState() {
    // A null state restores the default one, and a count of zero leaves no viewport or scissor
    // bound, so a context that had none set is restored too.
    context_->RSSetState(state_.Get());
    context_->RSSetViewports(viewport_count_, viewports_);
    context_->RSSetScissorRects(scissor_count_, scissors_);
  }
  SavedRasterizerState(const SavedRasterizerState&) = delete;
  SavedRasterizerState& operator=(const SavedRasterizerState&) = delete;

 private:
  ID3D11DeviceContext* context_;
  ComPtr<ID3D11RasterizerState> state_;
  UINT viewport_count_ = 0;
  D3D11_VIEWPORT viewports_[kSavedStateSlots]{};
  UINT scissor_count_ = 0;
  D3D11_RECT scissors_[kSavedStateSlots]{};
};

}  // namespace

// Success needs both a good HRESULT and a non-null object at each step. On an early return the
// ComPtr members release whatever was already made.
std::expected<RenderTexture, RendererError> create_render_texture(ID3D11Device* device, UINT width,
                                                                  UINT height, DXGI_FORMAT format) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = format;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  // Both flags are needed because one pass draws into the texture and a later one samples it.
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
  RenderTexture result;
  HRESULT hr = device->CreateTexture2D(&desc, nullptr, result.texture.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gpu_call_error("CreateTexture2D(sampling)", code_of(hr)));
  if (!result.texture) return std::unexpected(RendererError::failure("No sampling texture"));
  hr = device->CreateShaderResourceView(result.texture.Get(), nullptr, result.view.GetAddressOf());
  if (FAILED(hr)) {
    return std::unexpected(gpu_call_error("CreateShaderResourceView(sampling)", code_of(hr)));
  }
  if (!result.view) return std::unexpected(RendererError::failure("No sampling SRV"));
  hr = device->CreateRenderTargetView(result.texture.Get(), nullptr, result.target.GetAddressOf());
  if (FAILED(hr)) {
    return std::unexpected(gpu_call_error("CreateRenderTargetView(sampling)", code_of(hr)));
  }
  if (!result.target) return std::unexpected(RendererError::failure("No sampling RTV"));
  return result;
}

std::expected<ComPtr<ID3D11PixelShader>, RendererError> create_pixel_shader(
    ID3D11Device* device, const Bytecode& bytecode) {
  ComPtr<ID3D11PixelShader> shader;
  const HRESULT hr =
      device->CreatePixelShader(bytecode.data(), bytecode.size(), nullptr, shader.GetAddressOf());
  if (FAILED(hr))
    return std::unexpected(gpu_call_error("CreatePixelShader(sampling)", code_of(hr)));
  if (!shader) return std::unexpected(RendererError::failure("No sampling pixel shader"));
  return shader;
}

// The null set makes create call compile_defringe_programs, and only when quality mode is asked
// for.
PipelinePrograms embedded_programs() { return {sampling_program_text(), nullptr}; }

// Builds everything in a local pipeline and returns it only when complete, so a failure at any
// step releases the parts made so far and the caller never sees a half-built one.
std::expected<SamplingPipeline, RendererError> SamplingPipeline::create(
    ComPtr<ID3D11Device> device, ComPtr<ID3D11DeviceContext> context, bool high_performance,
    const PipelinePrograms& programs) {
  SamplingPipeline p;
  p.device_ = std::move(device);
  p.context_ = std::move(context);
  ID3D11Device* d = p.device_.Get();

  auto vertex_code = compile_hlsl(programs.sampling_text, "vertex_main", "vs_5_0");
  if (!vertex_code) return std::unexpected(std::move(vertex_code.error()));
  HRESULT hr = d->CreateVertexShader(vertex_code->data(), vertex_code->size(), nullptr,
                                     p.vertex_shader_.GetAddressOf());
  if (FAILED(hr)) {
    return std::unexpected(gpu_call_error("CreateVertexShader(sampling)", code_of(hr)));
  }

  auto pixel_code = compile_hlsl(programs.sampling_text, "pixel_main", "ps_5_0");
  if (!pixel_code) return std::unexpected(std::move(pixel_code.error()));
  auto pixel_shader = create_pixel_shader(d, *pixel_code);
  if (!pixel_shader) return std::unexpected(std::move(pixel_shader.error()));
  p.pixel_shader_ = std::move(*pixel_shader);

  const D3D11_SAMPLER_DESC sampler = sampler_desc();
  hr = d->CreateSamplerState(&sampler, p.sampler_.GetAddressOf());
  if (FAILED(hr))
    return std::unexpected(gpu_call_error("CreateSamplerState(sampling)", code_of(hr)));

  D3D11_BUFFER_DESC buffer{};
  // Room for the four floats render_regions uploads; Direct3D 11 requires constant buffer sizes in
  // multiples of 16 bytes.
  buffer.ByteWidth = 16;
  buffer.Usage = D3D11_USAGE_DEFAULT;
  buffer.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  hr = d->CreateBuffer(&buffer, nullptr, p.parameters_.GetAddressOf());
  if (FAILED(hr)) return std::unexpected(gpu_call_error("CreateBuffer(sampling)", code_of(hr)));

  // Beyond loading the shaders, this fixes the mode: a non-null defringe_ is what render_regions
  // and high_performance() later take as the sign of quality mode.
  if (!high_performance) {
    const ProgramSet& set =
        programs.high_quality ? *programs.high_quality : compile_defringe_programs();
    // The error is copied, not moved, because the set may be shared with other pipelines.
    if (!set) return std::unexpected(set.error());
    // The order must match the program order in the set, since slot i receives program i.
    ComPtr<ID3D11PixelShader>* slots[] = {&p.defringe_, &p.horizontal_, &p.vertical_, &p.upscale_};
    for (std::size_t i = 0; i < std::size(slots); ++i) {
      auto shader = create_pixel_shader(d, (*set)[i]);
      if (!shader) return std::unexpected(std::move(shader.error()));
      *slots[i] = std::move(*shader);
    }
  }

  const D3D11_RASTERIZER_DESC rasterizer = rasterizer_desc();
  hr = d->CreateRasterizerState(&rasterizer, p.rasterizer_.GetAddressOf());
  if (FAILED(hr)) {
    return std::unexpected(gpu_call_error("CreateRasterizerState(sampling)", code_of(hr)));
  }

  // Catches calls that reported success but gave no object. The pixel shaders had the same test in
  // create_pixel_shader.
  if (!p.vertex_shader_) return std::unexpected(RendererError::failure("No vertex shader"));
  if (!p.sampler_) return std::unexpected(RendererError::failure("No sampler"));
  if (!p.parameters_) return std::unexpected(RendererError::failure("No parameters"));
  if (!p.rasterizer_) return std::unexpected(RendererError::failure("No sampling rasterizer"));
  return p;
}

std::expected<void, RendererError> SamplingPipeline::rebuild_intermediates(const RenderPlan& plan,
                                                                           Size source,
                                                                           Size target) {
  // The old textures are let go first, so this pipeline does not hold both generations at once. In
  // high-performance mode neither flag is set and the function only releases.
  intermediate_a_.reset();
  intermediate_b_.reset();
  if (plan.needs_a) {
    auto a = create_render_texture(device_.Get(), static_cast<UINT>(source.width),
                                   static_cast<UINT>(source.height), DXGI_FORMAT_B8G8R8A8_UNORM);
    if (!a) return std::unexpected(std::move(a.error()));
    intermediate_a_ = std::move(*a);
  }
  if (plan.needs_b) {
    // The horizontal pass has already changed the width but not the height: 3840x2160 to 1920x1080
    // needs 1920x2160 here.
    auto b =
        create_render_texture(device_.Get(), static_cast<UINT>(target.width),
                              static_cast<UINT>(source.height), DXGI_FORMAT_R32G32B32A32_FLOAT);
    if (!b) return std::unexpected(std::move(b.error()));
    intermediate_b_ = std::move(*b);
  }
  return {};
}

ID3D11PixelShader* SamplingPipeline::shader_of(Program program) const {
  switch (program) {
    case Program::Sampling: return pixel_shader_.Get();
    case Program::Defringe: return defringe_.Get();
    case Program::Horizontal: return horizontal_.Get();
    case Program::Vertical: return vertical_.Get();
    case Program::Upscale: return upscale_.Get();
  }
  return pixel_shader_.Get();
}

std::expected<void, RendererError> SamplingPipeline::render_regions(
    ID3D11ShaderResourceView* source, Size source_size, ID3D11RenderTargetView* target,
    Size target_size, const std::optional<RegionList>& regions) {
  const bool high_performance = !defringe_;
  // The planner updates this copy, and the member takes it over only after a needed rebuild has
  // succeeded.
  IntermediatesKey key = key_;
  const RenderPlan plan =
      plan_render_regions(high_performance, key, source_size, target_size, regions);
  if (plan.rebuild_intermediates) {
    // The key stays invalid until the intermediates exist, so a failure is retried next call.
    if (auto built = rebuild_intermediates(plan, source_size, target_size); !built) {
      // The old textures are already gone. Keeping the old key would let a call with the old sizes
      // skip the rebuild and use empty intermediates.
      key_ = {};
      return built;
    }
  }
  key_ = key;
  // Returns before the context is touched, so a call with nothing dirty leaves every binding
  // alone.
  if (plan.passes.empty()) return {};

  // Must come before the first state change and live until the return, when its destructor puts
  // the caller's state back.
  const SavedRasterizerState saved(context_.Get());
  context_->RSSetState(rasterizer_.Get());
  // One upload serves all passes: these are the sizes of the whole call, even for a pass that
  // draws into an intermediate.
  const float parameters[4] = {
      static_cast<float>(source_size.width), static_cast<float>(source_size.height),
      static_cast<float>(target_size.width), static_cast<float>(target_size.height)};
  context_->UpdateSubresource(parameters_.Get(), 0, nullptr, parameters, 0, 0);

  auto view_of = [&](Surface s) -> ID3D11ShaderResourceView* {
    // Dereferenced without a test, which holds because the planner names an intermediate only for
    // sizes whose rebuild asked for it: A in quality mode, B only when an axis shrinks.
    if (s == Surface::IntermediateA) return intermediate_a_->view.Get();
    if (s == Surface::IntermediateB) return intermediate_b_->view.Get();
    return source;
  };
  auto target_of = [&](Surface s) -> ID3D11RenderTargetView* {
    if (s == Surface::IntermediateA) return intermediate_a_->target.Get();
    if (s == Surface::IntermediateB) return intermediate_b_->target.Get();
    return target;
  };
  // The order matters, since each later pass reads the intermediate that the one before it wrote.
  for (const Pass& pass : plan.passes) {
    draw_regions(view_of(pass.input), target_of(pass.output), pass.output_size,
                 shader_of(pass.program), pass.regions);
  }
  return {};
}

void SamplingPipeline::draw_regions(ID3D11ShaderResourceView* source,
                                    ID3D11RenderTargetView* target, Size target_size,
                                    ID3D11PixelShader* shader, const RegionList& regions) {
  ID3D11DeviceContext* c = context_.Get();
  c->OMSetRenderTargets(1, &target, nullptr);
  // Covers the whole output even for a small region, so the image geometry is the same for every
  // region and the scissor alone limits which pixels are written.
  const D3D11_VIEWPORT viewport{
      0.0f, 0.0f, static_cast<float>(target_size.width), static_cast<float>(target_size.height),
      0.0f, 1.0f};
  c->RSSetViewports(1, &viewport);
  c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  // No vertex data is supplied, so the vertex program has to work from system values such as the
  // vertex index.
  c->IASetInputLayout(nullptr);
  c->VSSetShader(vertex_shader_.Get(), nullptr, 0);
  c->PSSetShader(shader, nullptr, 0);
  c->PSSetSamplers(0, 1, sampler_.GetAddressOf());
  c->PSSetConstantBuffers(0, 1, parameters_.GetAddressOf());
  c->PSSetShaderResources(0, 1, &source);
  for (const Region& region : regions) {
    const D3D11_RECT scissor = to_rect(region);
    c->RSSetScissorRects(1, &scissor);
    // One triangle per region, cut to the scissor rectangle; an empty list draws nothing.
    c->Draw(3, 0);
  }
  // Frees both textures for their next role, as Direct3D 11 does not keep one bound as input and
  // output together. Upscale, for example, reads A, and the next call's Defringe draws into it.
  ID3D11ShaderResourceView* no_view = nullptr;
  c->PSSetShaderResources(0, 1, &no_view);
  c->OMSetRenderTargets(0, nullptr, nullptr);
}

}  // namespace vorn::gpu_sampling
