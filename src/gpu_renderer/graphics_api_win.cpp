// The graphics seam over DXGI and Direct3D 11.

#include "gpu_renderer/graphics_api_win.h"

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include "gpu_renderer/system_graphics.h"
#include "gpu_sampling/sampling_pipeline_win.h"

namespace vorn::gpu_renderer {
namespace {

using Microsoft::WRL::ComPtr;

// Forwards the renderer's graphics interfaces to the COM objects of DXGI and Direct3D 11. Each
// wrapper owns one COM reference, or a pipeline built on such objects, and a call unwraps its
// arguments, makes the system call and wraps what came back. Control runs from the factory through
// adapters to outputs and devices, and from there to duplications, swap chains and textures.
// Result codes are passed on as they came, and outputs are filled only when the call succeeded,
// except for the byte counts of the rectangle calls. The free functions at the end lend the raw
// pointers to other Windows code.
static_assert(sizeof(MoveRect) == sizeof(DXGI_OUTDUPL_MOVE_RECT));
// The rectangle calls let DXGI write straight into the caller's arrays through a cast, so the
// layouts must agree: 16 bytes for a RECT, and 24 for a move, which puts a point before it. Only
// the sizes are checked here; the order of the fields has to be kept by hand.
static_assert(sizeof(Region) == sizeof(RECT));

// Hands the code on as it is instead of reducing it to success or failure. Success codes carry
// news too: Present answers DXGI_STATUS_OCCLUDED, which SUCCEEDED accepts.
HResult code(HRESULT hr) { return static_cast<HResult>(hr); }

HWND hwnd_of(WindowHandle window) { return reinterpret_cast<HWND>(window); }

Rect rect_of(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// Filled by position, and several neighbours are plain integers, so a change in the order of
// TextureDesc's fields could still compile and swap values here.
TextureDesc desc_of(const D3D11_TEXTURE2D_DESC& d) {
  return TextureDesc{
      d.Width,     d.Height,           d.MipLevels,          d.ArraySize,
      d.Format,    d.SampleDesc.Count, d.SampleDesc.Quality, static_cast<std::uint32_t>(d.Usage),
      d.BindFlags, d.CPUAccessFlags,   d.MiscFlags};
}

// The way back from desc_of, field by field; a field added to TextureDesc has to be added to both
// or it is lost on the way.
D3D11_TEXTURE2D_DESC d3d_desc(const TextureDesc& d) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = d.width;
  desc.Height = d.height;
  desc.MipLevels = d.mip_levels;
  desc.ArraySize = d.array_size;
  desc.Format = static_cast<DXGI_FORMAT>(d.format);
  desc.SampleDesc.Count = d.sample_count;
  desc.SampleDesc.Quality = d.sample_quality;
  desc.Usage = static_cast<D3D11_USAGE>(d.usage);
  desc.BindFlags = d.bind_flags;
  desc.CPUAccessFlags = d.cpu_access_flags;
  desc.MiscFlags = d.misc_flags;
  return desc;
}

class WinTexture final : public Texture {
 public:
  explicit WinTexture(ComPtr<ID3D11Texture2D> made) : texture(std::move(made)) {}
  // Asks Direct3D each time, so the answer also holds for textures this code did not create, such
  // as desktop images and swap chain buffers.
  TextureDesc desc() const override {
    D3D11_TEXTURE2D_DESC d{};
    texture->GetDesc(&d);
    return desc_of(d);
  }
  ComPtr<ID3D11Texture2D> texture;
};

// Lends the pointer without adding a reference, so it is good only while the wrapper lives. The
// cast is unchecked: the texture must be one of this seam's own.
ID3D11Texture2D* d3d(Texture& t) { return static_cast<WinTexture&>(t).texture.Get(); }

class WinShaderView final : public ShaderView {
 public:
  // A Direct3D view holds a reference to its resource, so it keeps working after the texture's
  // wrapper is destroyed.
  explicit WinShaderView(ComPtr<ID3D11ShaderResourceView> made) : view(std::move(made)) {}
  ComPtr<ID3D11ShaderResourceView> view;
};

class WinTargetView final : public TargetView {
 public:
  explicit WinTargetView(ComPtr<ID3D11RenderTargetView> made) : view(std::move(made)) {}
  ComPtr<ID3D11RenderTargetView> view;
};

// Wraps what a call handed back, if anything.
template <class Wrapper, class Interface, class Target>
void hand_back(ComPtr<Interface>& made, std::unique_ptr<Target>& out) {
  // The reference moves into the wrapper, leaving `made` empty. If the call gave nothing, `out`
  // keeps its old value. Callers name the wrapper type, and the other two types are deduced.
  if (made) out = std::make_unique<Wrapper>(std::move(made));
}

class WinPipeline final : public SamplingPipeline {
 public:
  explicit WinPipeline(gpu_sampling::SamplingPipeline pipeline) : pipeline_(std::move(pipeline)) {}
  std::expected<void, RendererError> render_regions(
      ShaderView& source, Size source_size, TargetView& target, Size target_size,
      const std::optional<RegionList>& regions) override {
    // Both views must come from the device the pipeline was created on, since Direct3D objects
    // cannot be mixed between devices.
    return pipeline_.render_regions(static_cast<WinShaderView&>(source).view.Get(), source_size,
                                    static_cast<WinTargetView&>(target).view.Get(), target_size,
                                    regions);
  }

 private:
  gpu_sampling::SamplingPipeline pipeline_;
};

class WinContext final : public Context {
 public:
  explicit WinContext(ComPtr<ID3D11DeviceContext> made) : context(std::move(made)) {}
  void copy_resource(Texture& destination, Texture& source) override {
    // Direct3D returns nothing here: textures that differ in size or have incompatible formats are
    // skipped silently, and so the caller has to match them beforehand.
    context->CopyResource(d3d(destination), d3d(source));
  }
  void copy_subresource_region(Texture& destination, std::uint32_t x, std::uint32_t y,
                               Texture& source, const Box& box) override {
    // D3D11_BOX lists the near corner first and then the far one, and the far edges are exclusive.
    // Back must therefore be greater than front, 1 against 0 for a flat texture, or the box is
    // empty and nothing is copied.
    const D3D11_BOX b{box.left, box.top, box.front, box.right, box.bottom, box.back};
    // The zeros choose subresource 0 on both sides and depth 0 in the destination.
    context->CopySubresourceRegion(d3d(destination), 0, x, y, 0, d3d(source), 0, &b);
  }
  ComPtr<ID3D11DeviceContext> context;
};

class WinDevice final : public Device {
 public:
  explicit WinDevice(ComPtr<ID3D11Device> made) : device(std::move(made)) {}
  std::expected<RenderTexture, RendererError> create_render_texture(std::uint32_t width,
                                                                    std::uint32_t height,
                                                                    std::uint32_t format) override {
    // The shared sampling code makes the texture and both views together; its error already says
    // what failed and is passed on untouched.
    auto made = gpu_sampling::create_render_texture(device.Get(), width, height,
                                                    static_cast<DXGI_FORMAT>(format));
    if (!made) return std::unexpected(made.error());
    // Takes the three references out of `made` one by one, so the result ends up as their only
    // holder here.
    RenderTexture texture;
    hand_back<WinTexture>(made->texture, texture.texture);
    hand_back<WinShaderView>(made->view, texture.view);
    hand_back<WinTargetView>(made->target, texture.target);
    return texture;
  }
  HResult create_texture(const TextureDesc& desc, std::unique_ptr<Texture>& texture) override {
    const D3D11_TEXTURE2D_DESC d = d3d_desc(desc);
    ComPtr<ID3D11Texture2D> made;
    // No initial data is given, so the contents are undefined until something is drawn or copied
    // into the texture.
    const HRESULT hr = device->CreateTexture2D(&d, nullptr, made.GetAddressOf());
    if (SUCCEEDED(hr)) hand_back<WinTexture>(made, texture);
    return code(hr);
  }
  HResult create_shader_view(Texture& texture, std::unique_ptr<ShaderView>& view) override {
    ComPtr<ID3D11ShaderResourceView> made;
    // Without a description the view covers the whole texture in the texture's own format. The
    // texture must have been created with the shader resource flag, or the call fails.
    const HRESULT hr = device->CreateShaderResourceView(d3d(texture), nullptr, made.GetAddressOf());
    if (SUCCEEDED(hr)) hand_back<WinShaderView>(made, view);
    return code(hr);
  }
  HResult create_target_view(Texture& texture, std::unique_ptr<TargetView>& view) override {
    ComPtr<ID3D11RenderTargetView> made;
    // Without a description the view takes the texture's format and its first mip level; the
    // render target flag must have been set at creation.
    const HRESULT hr = device->CreateRenderTargetView(d3d(texture), nullptr, made.GetAddressOf());
    if (SUCCEEDED(hr)) hand_back<WinTargetView>(made, view);
    return code(hr);
  }
  // Answers S_OK while the device works. After a call has reported a removed device, this tells
  // why.
  HResult removed_reason() override { return code(device->GetDeviceRemovedReason()); }
  std::expected<std::unique_ptr<SamplingPipeline>, RendererError> create_pipeline(
      Context& context, bool high_performance) override {
    // The context must be the one created with this device. The ComPtrs themselves are handed over
    // instead of borrowed pointers.
    auto pipeline = gpu_sampling::SamplingPipeline::create(
        device, static_cast<WinContext&>(context).context, high_performance);
    if (!pipeline) return std::unexpected(pipeline.error());
    return std::make_unique<WinPipeline>(std::move(*pipeline));
  }
  ComPtr<ID3D11Device> device;
};

class WinResource final : public Resource {
 public:
  explicit WinResource(ComPtr<IDXGIResource> resource) : resource_(std::move(resource)) {}
  HResult query_texture(std::unique_ptr<Texture>& texture) override {
    ComPtr<ID3D11Texture2D> made;
    // Asks the frame's resource for its texture interface, which gives the wrapper a reference of
    // its own. That does not extend the frame: the desktop image may be used only until the frame
    // is released.
    const HRESULT hr = resource_.As(&made);
    if (SUCCEEDED(hr)) hand_back<WinTexture>(made, texture);
    return code(hr);
  }

 private:
  ComPtr<IDXGIResource> resource_;
};

class WinDuplication final : public Duplication {
 public:
  explicit WinDuplication(ComPtr<IDXGIOutputDuplication> duplication)
      : duplication_(std::move(duplication)) {}
  DuplicationDesc desc() override {
    // GetDesc cannot fail, so there is no code to pass on. The rotation stays in DXGI's numbering,
    // where 1 means not rotated.
    DXGI_OUTDUPL_DESC d{};
    duplication_->GetDesc(&d);
    return DuplicationDesc{d.ModeDesc.Width,
                           d.ModeDesc.Height,
                           d.ModeDesc.RefreshRate.Numerator,
                           d.ModeDesc.RefreshRate.Denominator,
                           static_cast<std::uint32_t>(d.ModeDesc.Format),
                           static_cast<std::uint32_t>(d.Rotation),
                           d.DesktopImageInSystemMemory != FALSE};
  }
  HResult acquire_next_frame(std::uint32_t timeout_ms, FrameInfo& info,
                             std::unique_ptr<Resource>& resource) override {
    DXGI_OUTDUPL_FRAME_INFO fi{};
    ComPtr<IDXGIResource> made;
    const HRESULT hr = duplication_->AcquireNextFrame(timeout_ms, &fi, made.GetAddressOf());
    // A timeout counts as a failure code in DXGI, so waiting in vain also ends here, with `info`
    // and `resource` untouched and no frame to release.
    if (FAILED(hr)) return code(hr);
    // The times are performance counter ticks, not milliseconds. A last present time of 0 means
    // that the desktop image did not change and only the pointer did.
    info = FrameInfo{fi.LastPresentTime.QuadPart,
                     fi.LastMouseUpdateTime.QuadPart,
                     fi.AccumulatedFrames,
                     fi.RectsCoalesced != FALSE,
                     fi.ProtectedContentMaskedOut != FALSE,
                     fi.TotalMetadataBufferSize,
                     fi.PointerShapeBufferSize};
    hand_back<WinResource>(made, resource);
    return code(hr);
  }
  // Has to follow each acquired frame before the next one is asked for, or DXGI refuses the
  // acquire as an invalid call.
  HResult release_frame() override { return code(duplication_->ReleaseFrame()); }
  HResult frame_move_rects(std::uint32_t buffer_bytes, MoveRect* buffer,
                           std::uint32_t& required_bytes) override {
    UINT required = 0;
    // Needs a frame that is still held. The moves have to be applied before the dirty rectangles
    // of the same frame, because those are drawn over the moved picture.
    const HRESULT hr = duplication_->GetFrameMoveRects(
        buffer_bytes, reinterpret_cast<DXGI_OUTDUPL_MOVE_RECT*>(buffer), &required);
    // Set on failure too, because a buffer that is too small is answered with DXGI_ERROR_MORE_DATA
    // and the size needed: two moves need 48 bytes, so a buffer of 24 is refused and 48 is
    // reported.
    required_bytes = required;
    return code(hr);
  }
  HResult frame_dirty_rects(std::uint32_t buffer_bytes, Region* buffer,
                            std::uint32_t& required_bytes) override {
    UINT required = 0;
    const HRESULT hr =
        duplication_->GetFrameDirtyRects(buffer_bytes, reinterpret_cast<RECT*>(buffer), &required);
    // Reported in the same way: three dirty rectangles need 48 bytes at 16 each.
    required_bytes = required;
    return code(hr);
  }

 private:
  ComPtr<IDXGIOutputDuplication> duplication_;
};

class WinOutput final : public Output {
 public:
  explicit WinOutput(ComPtr<IDXGIOutput> output) : output_(std::move(output)) {}
  HResult get_desc(OutputDesc& desc) override {
    DXGI_OUTPUT_DESC d{};
    const HRESULT hr = output_->GetDesc(&d);
    // Leaves `desc` as the caller had it, so a failed call never gives a half-filled description.
    if (FAILED(hr)) return code(hr);
    desc = OutputDesc{std::u16string(reinterpret_cast<const char16_t*>(d.DeviceName),
                                     sizeof d.DeviceName / sizeof d.DeviceName[0]),
                      rect_of(d.DesktopCoordinates), d.AttachedToDesktop != FALSE,
                      static_cast<std::uint32_t>(d.Rotation),
                      reinterpret_cast<std::uintptr_t>(d.Monitor)};
    return code(hr);
  }
  HResult query_output1(std::unique_ptr<Output>& output1) override {
    ComPtr<IDXGIOutput1> made;
    // Fails on a system whose DXGI lacks version 1.2, the first with desktop duplication.
    const HRESULT hr = output_.As(&made);
    // The newer interface is stored as its base IDXGIOutput, so the wrapper type stays the same
    // and duplicate_output has to ask for IDXGIOutput1 again.
    if (SUCCEEDED(hr) && made) output1 = std::make_unique<WinOutput>(std::move(made));
    return code(hr);
  }
  HResult duplicate_output(Device& device, std::unique_ptr<Duplication>& duplication) override {
    ComPtr<IDXGIOutput1> output1;
    HRESULT hr = output_.As(&output1);
    if (FAILED(hr)) return code(hr);
    ComPtr<IDXGIOutputDuplication> made;
    // The device must belong to the adapter this output hangs on, since DXGI does not duplicate an
    // output for another adapter's device.
    hr =
        output1->DuplicateOutput(static_cast<WinDevice&>(device).device.Get(), made.GetAddressOf());
    if (SUCCEEDED(hr)) hand_back<WinDuplication>(made, duplication);
    return code(hr);
  }

 private:
  ComPtr<IDXGIOutput> output_;
};

class WinSwapChain final : public SwapChain {
 public:
  explicit WinSwapChain(ComPtr<IDXGISwapChain1> swap_chain) : swap_chain_(std::move(swap_chain)) {}
  HResult present(std::uint32_t sync_interval, std::uint32_t flags) override {
    // With a sync interval of 1 or more the picture waits for that many vertical blanks; 0 does
    // not wait for one.
    return code(swap_chain_->Present(sync_interval, flags));
  }
  HResult get_buffer(std::uint32_t index, std::unique_ptr<Texture>& buffer) override {
    ComPtr<ID3D11Texture2D> made;
    // The texture gets its own reference to the buffer, which therefore lives at least as long as
    // the wrapper.
    const HRESULT hr = swap_chain_->GetBuffer(index, IID_PPV_ARGS(made.GetAddressOf()));
    if (SUCCEEDED(hr)) hand_back<WinTexture>(made, buffer);
    return code(hr);
  }

 private:
  ComPtr<IDXGISwapChain1> swap_chain_;
};

class WinSwapChainFactory final : public SwapChainFactory {
 public:
  explicit WinSwapChainFactory(ComPtr<IDXGIFactory2> factory) : factory_(std::move(factory)) {}
  HResult create_swap_chain_for_hwnd(Device& device, WindowHandle window, const SwapChainDesc& desc,
                                     std::unique_ptr<SwapChain>& swap_chain) override {
    DXGI_SWAP_CHAIN_DESC1 d{};
    // A width or height of 0 is allowed and makes DXGI take that dimension from the window.
    d.Width = desc.width;
    d.Height = desc.height;
    d.Format = static_cast<DXGI_FORMAT>(desc.format);
    d.Stereo = desc.stereo ? TRUE : FALSE;
    d.SampleDesc.Count = desc.sample_count;
    d.SampleDesc.Quality = desc.sample_quality;
    d.BufferUsage = desc.buffer_usage;
    d.BufferCount = desc.buffer_count;
    d.Scaling = static_cast<DXGI_SCALING>(desc.scaling);
    d.SwapEffect = static_cast<DXGI_SWAP_EFFECT>(desc.swap_effect);
    d.AlphaMode = static_cast<DXGI_ALPHA_MODE>(desc.alpha_mode);
    d.Flags = desc.flags;
    ComPtr<IDXGISwapChain1> made;
    // The two null pointers ask for a windowed chain that is not restricted to one output.
    const HRESULT hr = factory_->CreateSwapChainForHwnd(
        static_cast<WinDevice&>(device).device.Get(), hwnd_of(window), &d, nullptr, nullptr,
        made.GetAddressOf());
    if (SUCCEEDED(hr)) hand_back<WinSwapChain>(made, swap_chain);
    return code(hr);
  }
  HResult make_window_association(WindowHandle window, std::uint32_t flags) override {
    // Works only on the factory that made the window's swap chain; on a newly created one it would
    // have no effect on that chain.
    return code(factory_->MakeWindowAssociation(hwnd_of(window), flags));
  }

 private:
  ComPtr<IDXGIFactory2> factory_;
};

class WinAdapter final : public Adapter {
 public:
  explicit WinAdapter(ComPtr<IDXGIAdapter1> adapter) : adapter_(std::move(adapter)) {}
  HResult enum_outputs(std::uint32_t index, std::unique_ptr<Output>& output) override {
    ComPtr<IDXGIOutput> made;
    // An index past the last output answers DXGI_ERROR_NOT_FOUND, which is the normal end of an
    // enumeration and not a fault.
    const HRESULT hr = adapter_->EnumOutputs(index, made.GetAddressOf());
    if (SUCCEEDED(hr)) hand_back<WinOutput>(made, output);
    return code(hr);
  }
  HResult get_desc1(AdapterDesc& desc) override {
    DXGI_ADAPTER_DESC1 d{};
    const HRESULT hr = adapter_->GetDesc1(&d);
    if (FAILED(hr)) return code(hr);
    desc = AdapterDesc{std::u16string(reinterpret_cast<const char16_t*>(d.Description),
                                      sizeof d.Description / sizeof d.Description[0]),
                       Luid{d.AdapterLuid.LowPart, d.AdapterLuid.HighPart}};
    return code(hr);
  }
  HResult create_device(const DeviceRequest& request, std::unique_ptr<Device>& device,
                        std::unique_ptr<Context>& context) override {
    D3D_FEATURE_LEVEL levels[2];
    for (std::uint32_t i = 0; i < request.feature_level_count && i < 2; ++i)
      levels[i] = static_cast<D3D_FEATURE_LEVEL>(request.feature_levels[i]);
    ComPtr<ID3D11Device> made_device;
    ComPtr<ID3D11DeviceContext> made_context;
    // With an adapter given, the driver type must be UNKNOWN, or Direct3D refuses the call as an
    // invalid argument. The null near the end means that the feature level chosen is not reported
    // back.
    const HRESULT hr =
        D3D11CreateDevice(adapter_.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, request.flags, levels,
                          request.feature_level_count, request.sdk_version,
                          made_device.GetAddressOf(), nullptr, made_context.GetAddressOf());
    if (FAILED(hr)) return code(hr);
    // The device and its immediate context come from one call and belong together; a failure above
    // has left both outputs untouched.
    hand_back<WinDevice>(made_device, device);
    hand_back<WinContext>(made_context, context);
    return code(hr);
  }
  HResult parent_factory2(std::unique_ptr<SwapChainFactory>& factory) override {
    ComPtr<IDXGIFactory2> made;
    // Climbs to the factory this adapter was listed by, instead of creating another, so the swap
    // chain and the device come from the same factory.
    const HRESULT hr = adapter_->GetParent(IID_PPV_ARGS(made.GetAddressOf()));
    if (SUCCEEDED(hr)) hand_back<WinSwapChainFactory>(made, factory);
    return code(hr);
  }

 private:
  ComPtr<IDXGIAdapter1> adapter_;
};

class WinFactory final : public Factory {
 public:
  explicit WinFactory(ComPtr<IDXGIFactory1> factory) : factory_(std::move(factory)) {}
  HResult enum_adapters1(std::uint32_t index, std::unique_ptr<Adapter>& adapter) override {
    ComPtr<IDXGIAdapter1> made;
    // The list is the one DXGI took when the factory was created, so an adapter added later shows
    // up only in a new factory. An index past the end answers DXGI_ERROR_NOT_FOUND.
    const HRESULT hr = factory_->EnumAdapters1(index, made.GetAddressOf());
    if (SUCCEEDED(hr)) hand_back<WinAdapter>(made, adapter);
    return code(hr);
  }

 private:
  ComPtr<IDXGIFactory1> factory_;
};

class WinGraphics final : public GraphicsSystem {
 public:
  HResult create_factory1(std::unique_ptr<Factory>& factory) override {
    ComPtr<IDXGIFactory1> made;
    // The 1 in the name matters: a factory from the older CreateDXGIFactory does not offer
    // IDXGIFactory1 and its EnumAdapters1.
    const HRESULT hr = CreateDXGIFactory1(IID_PPV_ARGS(made.GetAddressOf()));
    if (SUCCEEDED(hr)) hand_back<WinFactory>(made, factory);
    return code(hr);
  }
};

}  // namespace

// The system object holds no state, so several can exist side by side, each making factories of
// its own.
std::unique_ptr<GraphicsSystem> system_graphics() { return std::make_unique<WinGraphics>(); }

// Lends the pointer without a reference, for code that must call Direct3D itself. The wrapper
// classes are local to this source, so these three functions are the way to their insides; the
// argument has to come from this seam.
ID3D11Device* d3d_device(Device& device) { return static_cast<WinDevice&>(device).device.Get(); }

// Also a borrowed pointer. The immediate context is not made for use from several threads at once,
// so calls through it have to be kept in order with those made through the wrapper.
ID3D11DeviceContext* d3d_context(Context& context) {
  return static_cast<WinContext&>(context).context.Get();
}

// A caller that keeps the texture longer than its wrapper must add a reference itself.
ID3D11Texture2D* d3d_texture(Texture& texture) { return d3d(texture); }

}  // namespace vorn::gpu_renderer
