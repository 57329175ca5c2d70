/*
 * Plays a graphics system from a script, without a GPU, and logs what the renderer asks of it.
 * Control runs from the factory through adapters to outputs and their duplications, and from an
 * adapter to the device, its context and the swap chain. The objects that act share one
 * ScriptedGraphics by reference, which must outlive them; it holds the log, the call counts, the
 * planned failures and the queue of frames. Textures and views carry a label and no pixels, so
 * tests compare log lines. Time passes when a duplication advances the shared clock, and an
 * exhausted queue sets the stop flag, which lets a loop under test end.
 */
#include "scripted_graphics.h"

#include <cstring>

#include "gpu_sampling/renderer_error.h"

namespace vorn::gpu_renderer::testing {
namespace {

std::string region_text(const Region& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// The label names the texture's role in log lines: "acquired", "source", "cached" or "back".
class ScriptedTexture final : public Texture {
 public:
  ScriptedTexture(std::string name, TextureDesc desc) : label(std::move(name)), desc_(desc) {}
  TextureDesc desc() const override { return desc_; }
  std::string label;

 private:
  TextureDesc desc_;
};

// The cast is unchecked, so the texture must be one made here. One from another backend would be
// undefined behaviour.
std::string label_of(Texture& t) { return static_cast<ScriptedTexture&>(t).label; }

// Made from a texture, a view takes over its label, so a logged draw names the textures behind the
// views.
class ScriptedShaderView final : public ShaderView {
 public:
  explicit ScriptedShaderView(std::string name) : label(std::move(name)) {}
  std::string label;
};

class ScriptedTargetView final : public TargetView {
 public:
  explicit ScriptedTargetView(std::string name) : label(std::move(name)) {}
  std::string label;
};

class ScriptedPipeline final : public SamplingPipeline {
 public:
  explicit ScriptedPipeline(ScriptedGraphics& g) : g_(g) {}
  std::expected<void, RendererError> render_regions(
      ShaderView& source, Size, TargetView& target, Size,
      const std::optional<RegionList>& regions) override {
    // Gives lines such as "draw source->cached whole" or "draw source->cached 2 regions". An empty
    // list is logged as "0 regions" and so stays distinct from no list.
    std::string text = "draw " + static_cast<ScriptedShaderView&>(source).label + "->" +
                       static_cast<ScriptedTargetView&>(target).label;
    text += regions ? " " + std::to_string(regions->size()) + " regions" : " whole";
    // Logged ahead of the planned failure, so a draw that fails is in the log as well.
    g_.log.push_back(text);
    if (const HResult r = g_.call("SamplingPipeline::render_regions"); failed(r))
      return std::unexpected(gpu_sampling::gpu_call_error("SamplingPipeline::render_regions", r));
    return {};
  }

 private:
  ScriptedGraphics& g_;
};

class ScriptedContext final : public Context {
 public:
  explicit ScriptedContext(ScriptedGraphics& g) : g_(g) {}
  void copy_resource(Texture& destination, Texture& source) override {
    g_.log.push_back("copy " + label_of(destination) + "<-" + label_of(source));
  }
  void copy_subresource_region(Texture& destination, std::uint32_t x, std::uint32_t y,
                               Texture& source, const Box& box) override {
    Region r{static_cast<std::int32_t>(box.left), static_cast<std::int32_t>(box.top),
             static_cast<std::int32_t>(box.right), static_cast<std::int32_t>(box.bottom)};
    // A changed region must land at the place it came from and span the single depth slice of a 2D
    // texture. Anything else is logged as (-1, -1)-(-1, -1), which no expected line matches; a
    // right copy reads "region source<-acquired (4, 4)-(20, 12)".
    if (box.left != x || box.top != y || box.front != 0 || box.back != 1)
      r = Region{-1, -1, -1, -1};
    g_.log.push_back("region " + label_of(destination) + "<-" + label_of(source) + " " +
                     region_text(r));
  }

 private:
  ScriptedGraphics& g_;
};

class ScriptedDevice final : public Device {
 public:
  explicit ScriptedDevice(ScriptedGraphics& g) : g_(g) {}
  // Counted under a name of its own, apart from create_texture(), so a test can fail the render
  // target without shifting the count of the other. The texture and both views share the label
  // "cached".
  std::expected<RenderTexture, RendererError> create_render_texture(std::uint32_t width,
                                                                    std::uint32_t height,
                                                                    std::uint32_t format) override {
    if (const HResult r = g_.call("CreateTexture2D(sampling)"); failed(r))
      return std::unexpected(gpu_sampling::gpu_call_error("CreateTexture2D(sampling)", r));
    TextureDesc desc{.width = width, .height = height, .format = format, .bind_flags = 0x28};
    return RenderTexture{std::make_unique<ScriptedTexture>("cached", desc),
                         std::make_unique<ScriptedShaderView>("cached"),
                         std::make_unique<ScriptedTargetView>("cached")};
  }
  HResult create_texture(const TextureDesc& desc, std::unique_ptr<Texture>& texture) override {
    const HResult r = g_.call("ID3D11Device::CreateTexture2D");
    // On failure the caller's pointer is left as it was; the other creating calls here do the
    // same.
    if (!failed(r)) texture = std::make_unique<ScriptedTexture>("source", desc);
    return r;
  }
  HResult create_shader_view(Texture& texture, std::unique_ptr<ShaderView>& view) override {
    const HResult r = g_.call("ID3D11Device::CreateShaderResourceView");
    if (!failed(r)) view = std::make_unique<ScriptedShaderView>(label_of(texture));
    return r;
  }
  HResult create_target_view(Texture& texture, std::unique_ptr<TargetView>& view) override {
    const HResult r = g_.call("ID3D11Device::CreateRenderTargetView");
    if (!failed(r)) view = std::make_unique<ScriptedTargetView>(label_of(texture));
    return r;
  }
  // Logged but not counted by call(), so a plan in `failures` does not reach it; a test sets the
  // answer in `removed_reason`.
  HResult removed_reason() override {
    g_.log.push_back("removed_reason");
    return g_.removed_reason;
  }
  std::expected<std::unique_ptr<SamplingPipeline>, RendererError> create_pipeline(Context&,
                                                                                  bool) override {
    // The name to plan a failure under differs from the one in the resulting error:
    // "SamplingPipeline::new" in `failures`, "CreatePixelShader(sampling)" in the error.
    if (const HResult r = g_.call("SamplingPipeline::new"); failed(r))
      return std::unexpected(gpu_sampling::gpu_call_error("CreatePixelShader(sampling)", r));
    return std::make_unique<ScriptedPipeline>(g_);
  }

 private:
  ScriptedGraphics& g_;
};

// The shape is the one scripted for the frame, so a test can change the desktop's size or format
// from one frame to the next.
class ScriptedResource final : public Resource {
 public:
  ScriptedResource(ScriptedGraphics& g, TextureDesc desc) : g_(g), desc_(desc) {}
  HResult query_texture(std::unique_ptr<Texture>& texture) override {
    const HResult r = g_.call("IDXGIResource::QueryInterface(ID3D11Texture2D)");
    if (!failed(r)) texture = std::make_unique<ScriptedTexture>("acquired", desc_);
    return r;
  }

 private:
  ScriptedGraphics& g_;
  TextureDesc desc_;
};

// Follows DXGI's way of returning lists: `required` is set in bytes even when the buffer is too
// small, so the caller can grow it and ask again. Three entries of 16 bytes against a 32-byte
// buffer give kDxgiErrorMoreData and 48.
template <class Entry>
HResult copy_rects(const std::vector<Entry>& rects, std::uint32_t buffer_bytes, Entry* buffer,
                   std::uint32_t& required) {
  required = static_cast<std::uint32_t>(rects.size() * sizeof(Entry));
  if (required > buffer_bytes) return kDxgiErrorMoreData;
  // With no entries both pointers may be null, which memcpy does not permit even for zero bytes.
  if (!rects.empty()) std::memcpy(buffer, rects.data(), required);
  return kSOk;
}

// Holds at most one frame at a time. The queue belongs to the shared ScriptedGraphics, so a second
// duplication goes on with the next scripted frame.
class ScriptedDuplication final : public Duplication {
 public:
  explicit ScriptedDuplication(ScriptedGraphics& g) : g_(g) {}
  // Fixed, whatever size the textures of the scripted frames have.
  DuplicationDesc desc() override { return {.width = 100, .height = 50, .format = 87}; }
  HResult acquire_next_frame(std::uint32_t timeout_ms, FrameInfo& info,
                             std::unique_ptr<Resource>& resource) override {
    // Recorded before the checks, so refused and failed acquires appear in the list too.
    g_.acquire_timeouts_ms.push_back(timeout_ms);
    // Acquiring again before a release is an invalid call and uses up no scripted frame.
    if (held_) return kDxgiErrorInvalidCall;
    if (g_.frames.empty()) {
      // The script has run out. Setting the stop flag keeps a loop from polling forever, and the
      // clock moves on as if the whole timeout had been waited.
      g_.stop() = true;
      g_.clock().advance(std::chrono::milliseconds(timeout_ms));
      return kDxgiErrorWaitTimeout;
    }
    current_ = g_.frames.front();
    g_.frames.pop_front();
    // A scripted timeout takes as long as the caller was ready to wait; other entries, failures
    // included, arrive after their own `arrives_after`.
    if (current_.result == kDxgiErrorWaitTimeout) {
      g_.clock().advance(std::chrono::milliseconds(timeout_ms));
      return current_.result;
    }
    g_.clock().advance(current_.arrives_after);
    // A failed acquire holds nothing, so there is no frame to release and `info` is left as it
    // was.
    if (failed(current_.result)) return current_.result;
    held_ = true;
    info = current_.info;
    // Without the resource flag the acquire succeeds and hands out no resource, a case the caller
    // has to cope with.
    if (current_.resource) resource = std::make_unique<ScriptedResource>(g_, current_.texture);
    return kSOk;
  }
  HResult release_frame() override {
    // Counted even when no frame is held. With a frame held, a planned failure is returned but the
    // frame is released all the same, so the next acquire can go through.
    const HResult r = g_.call("IDXGIOutputDuplication::ReleaseFrame");
    if (!held_) return kDxgiErrorInvalidCall;
    held_ = false;
    return r;
  }
  HResult frame_move_rects(std::uint32_t buffer_bytes, MoveRect* buffer,
                           std::uint32_t& required) override {
    // The same scripted code fails both the move and the dirty query.
    if (failed(current_.rects_result)) return current_.rects_result;
    return copy_rects(current_.moves, buffer_bytes, buffer, required);
  }
  HResult frame_dirty_rects(std::uint32_t buffer_bytes, Region* buffer,
                            std::uint32_t& required) override {
    if (failed(current_.rects_result)) return current_.rects_result;
    return copy_rects(current_.dirty, buffer_bytes, buffer, required);
  }

 private:
  ScriptedGraphics& g_;
  ScriptedFrame current_;
  bool held_ = false;
};

class ScriptedOutput final : public Output {
 public:
  ScriptedOutput(ScriptedGraphics& g, Rect rect, std::string name)
      : g_(g), rect_(rect), name_(std::move(name)) {}
  HResult get_desc(OutputDesc& desc) override {
    if (const HResult r = g_.call("IDXGIOutput::GetDesc"); failed(r)) return r;
    // The device name is the same for all outputs; the rectangle is what tells them apart.
    desc = OutputDesc{.device_name = u"\\\\.\\DISPLAY1", .desktop = rect_, .attached = true};
    return kSOk;
  }
  HResult query_output1(std::unique_ptr<Output>& output1) override {
    const HResult r = g_.call("IDXGIOutput::QueryInterface(IDXGIOutput1)");
    // A new object with the same rectangle and name, so the "duplicate" line still names the
    // output that was found.
    if (!failed(r)) output1 = std::make_unique<ScriptedOutput>(g_, rect_, name_);
    return r;
  }
  HResult duplicate_output(Device&, std::unique_ptr<Duplication>& duplication) override {
    // Logged before the outcome is known, so repeated attempts can be counted even if they fail.
    g_.log.push_back("duplicate " + name_);
    const HResult r = g_.call("IDXGIOutput1::DuplicateOutput");
    if (!failed(r)) duplication = std::make_unique<ScriptedDuplication>(g_);
    return r;
  }

 private:
  ScriptedGraphics& g_;
  Rect rect_;
  std::string name_;
};

class ScriptedSwapChain final : public SwapChain {
 public:
  ScriptedSwapChain(ScriptedGraphics& g, SwapChainDesc desc) : g_(g), desc_(desc) {}
  HResult present(std::uint32_t sync_interval, std::uint32_t) override {
    g_.log.push_back("present " + std::to_string(sync_interval));
    return g_.call("IDXGISwapChain::Present");
  }
  HResult get_buffer(std::uint32_t, std::unique_ptr<Texture>& buffer) override {
    const HResult r = g_.call("IDXGISwapChain::GetBuffer");
    // An entry in `hand_back_nothing` makes the call succeed without an object, so a test can
    // reach the caller's null check. The buffer otherwise has the size the chain was made with.
    if (!failed(r) && !g_.hand_back_nothing.contains("IDXGISwapChain::GetBuffer"))
      buffer = std::make_unique<ScriptedTexture>(
          "back", TextureDesc{.width = desc_.width, .height = desc_.height, .bind_flags = 0x20});
    return r;
  }

 private:
  ScriptedGraphics& g_;
  SwapChainDesc desc_;
};

class ScriptedSwapChainFactory final : public SwapChainFactory {
 public:
  explicit ScriptedSwapChainFactory(ScriptedGraphics& g) : g_(g) {}
  HResult create_swap_chain_for_hwnd(Device&, WindowHandle, const SwapChainDesc& desc,
                                     std::unique_ptr<SwapChain>& swap_chain) override {
    const HResult r = g_.call("IDXGIFactory2::CreateSwapChainForHwnd");
    if (!failed(r)) swap_chain = std::make_unique<ScriptedSwapChain>(g_, desc);
    return r;
  }
  HResult make_window_association(WindowHandle, std::uint32_t) override {
    return g_.call("IDXGIFactory::MakeWindowAssociation");
  }

 private:
  ScriptedGraphics& g_;
};

class ScriptedAdapter final : public Adapter {
 public:
  ScriptedAdapter(ScriptedGraphics& g, std::uint32_t index) : g_(g), index_(index) {}
  HResult enum_outputs(std::uint32_t index, std::unique_ptr<Output>& output) override {
    // The call that finds the end of the list is counted too, and the count runs on across
    // adapters. With one output per adapter and a caller that lists to the end, the third call is
    // the first one on adapter 1.
    if (const HResult r = g_.call("IDXGIAdapter::EnumOutputs"); failed(r)) return r;
    const auto& outputs = g_.adapters[index_];
    if (index >= outputs.size()) return gpu_sampling::kDxgiErrorNotFound;
    // The name gives adapter and output: "(0, 1)" is the second output of the first adapter.
    output = std::make_unique<ScriptedOutput>(
        g_, outputs[index], "(" + std::to_string(index_) + ", " + std::to_string(index) + ")");
    return kSOk;
  }
  HResult get_desc1(AdapterDesc& desc) override {
    if (const HResult r = g_.call("IDXGIAdapter1::GetDesc1"); failed(r)) return r;
    // The index goes into the Luid, so adapters with the same description can be told apart.
    desc = AdapterDesc{u"Scripted adapter\0\0", Luid{index_, 0}};
    return kSOk;
  }
  HResult create_device(const DeviceRequest&, std::unique_ptr<Device>& device,
                        std::unique_ptr<Context>& context) override {
    const HResult r = g_.call("D3D11CreateDevice");
    if (failed(r)) return r;
    // Device and context can be withheld separately while the call still reports success.
    if (!g_.hand_back_nothing.contains("device")) device = std::make_unique<ScriptedDevice>(g_);
    if (!g_.hand_back_nothing.contains("context")) context = std::make_unique<ScriptedContext>(g_);
    return r;
  }
  HResult parent_factory2(std::unique_ptr<SwapChainFactory>& factory) override {
    const HResult r = g_.call("IDXGIAdapter::GetParent(IDXGIFactory2)");
    if (!failed(r)) factory = std::make_unique<ScriptedSwapChainFactory>(g_);
    return r;
  }

 private:
  ScriptedGraphics& g_;
  std::uint32_t index_;
};

class ScriptedFactory final : public Factory {
 public:
  explicit ScriptedFactory(ScriptedGraphics& g) : g_(g) {}
  HResult enum_adapters1(std::uint32_t index, std::unique_ptr<Adapter>& adapter) override {
    // Counted before the range check, so a planned failure takes precedence over the end of the
    // list.
    if (const HResult r = g_.call("IDXGIFactory1::EnumAdapters1"); failed(r)) return r;
    if (index >= g_.adapters.size()) return gpu_sampling::kDxgiErrorNotFound;
    adapter = std::make_unique<ScriptedAdapter>(g_, index);
    return kSOk;
  }

 private:
  ScriptedGraphics& g_;
};

}  // namespace

// Builds a frame whose metadata size agrees with its lists; with both empty the size is 0, as for
// a frame that reports no changes.
ScriptedFrame changed_frame(std::vector<MoveRect> moves, std::vector<Region> dirty,
                            TextureDesc texture) {
  ScriptedFrame frame;
  frame.texture = texture;
  // Computed before the vectors are moved from, since their sizes cannot be relied on afterwards.
  frame.info.total_metadata_buffer_size =
      static_cast<std::uint32_t>(moves.size() * sizeof(MoveRect) + dirty.size() * sizeof(Region));
  frame.moves = std::move(moves);
  frame.dirty = std::move(dirty);
  return frame;
}

// Counts calls by name from 1 and fails exactly the planned one: with {2, code} the first call
// succeeds, the second returns the code and the third succeeds again. Callers hand the code on, so
// a single plan can reach a failure deep in the renderer.
HResult ScriptedGraphics::call(std::string_view name) {
  const int n = ++calls_[std::string(name)];
  const auto failure = failures.find(name);
  if (failure != failures.end() && failure->second.first == n) return failure->second.second;
  return kSOk;
}

// Skips the walk through factory, adapter and output, so it adds neither to the log nor to the
// counts.
std::unique_ptr<Duplication> ScriptedGraphics::make_duplication() {
  return std::make_unique<ScriptedDuplication>(*this);
}

HResult ScriptedGraphics::create_factory1(std::unique_ptr<Factory>& factory) {
  const HResult r = call("CreateDXGIFactory1");
  if (!failed(r) && !hand_back_nothing.contains("CreateDXGIFactory1"))
    factory = std::make_unique<ScriptedFactory>(*this);
  return r;
}

}  // namespace vorn::gpu_renderer::testing
