// The graphics seam over the simulated machine: DXGI's view of its adapters and monitors, the
// desktop duplication of src/sim, textures as images in memory, the CPU sampling pipeline as
// the GPU, and swap chains that present onto a display of the simulated window system.

#include "gpu_renderer/graphics_api_sim.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gpu_renderer/system_graphics.h"
#include "gpu_sampling/cpu_pipeline.h"
#include "gpu_sampling/row_pool.h"
#include "sim/desktop_duplication.h"
#include "sim/display_surface.h"
#include "sim/live_state.h"
#include "sim/monitors.h"
#include "sim/windows.h"

namespace vorn::gpu_renderer {
namespace {

// Plays the part of DXGI and Direct3D 11 in ordinary memory: a graphics system makes a factory,
// the factory lists adapters, an adapter lists outputs and makes the device, and an output makes
// the duplication whose frames become textures. Textures and views are handles around a Surface,
// so a copy, a view and the sampling pipeline work on the same bytes, and shared ownership keeps
// those bytes alive after the object that made them is gone. Calls that answer with an HResult
// look for an injected failure before they do their work.
constexpr HResult kEInvalidArg = 0x80070057;
constexpr HResult kEOutOfMemory = 0x8007000E;
// Monitor handles are this base plus the monitor's index in the machine's list, so 0x10001 is
// index 0 and 0x10003 is index 2. SimOutput::get_desc builds them and the swap chain factory turns
// them back, so both must keep the same rule.
constexpr sim::Hmonitor kFirstMonitor = 0x10001;

// The machine as the calls see it, null when it cannot be read.
std::shared_ptr<const sim::Machine> current_machine() {
  // Reads a new snapshot at every call, so two calls in one method could see different states. A
  // method that needs both the failure check and the data takes one snapshot and hands it to
  // injected_in.
  auto machine = sim::read_machine_snapshot();
  return machine ? std::move(*machine) : nullptr;
}

// The failure the knob fail.<call> injects, else S_OK; `machine` is the state the call sees.
HResult injected_in(const std::shared_ptr<const sim::Machine>& machine, std::string_view call) {
  // A machine that cannot be read injects nothing, so callers still have to test for null before
  // they use it.
  return machine ? sim::take_call_failure(*machine, call).value_or(kSOk) : kSOk;
}
// For calls that need nothing else from the machine; the snapshot is dropped once the knob has
// been looked up.
HResult injected(std::string_view call) { return injected_in(current_machine(), call); }

std::int64_t machine_knob(std::string_view name, std::int64_t otherwise) {
  const auto machine = current_machine();
  // The fallback covers both an unreadable machine and a knob that is not set.
  return machine ? sim::knob(*machine, name).value_or(otherwise) : otherwise;
}

// Strides, allocations and copy offsets all rest on this size. Any format but the four-float one
// counts as 4 bytes, so a format of another size has to be added here before textures can use it.
std::uint32_t pixel_bytes(std::uint32_t format) {
  return format == kFormatR32G32B32A32Float ? 16 : 4;
}

// A texture's memory, kept alive by its owner: the texture's own bytes, the duplication whose
// desktop image it is, or the display surface it presents on.
struct Surface {
  // Copying a Surface copies the handle, not the pixels: the copies share `data` and hold `owner`
  // together. That is how a view sees what is later written to its texture.
  TextureDesc desc;
  std::shared_ptr<void> owner;
  std::uint8_t* data = nullptr;
  // Bytes from the start of one row to the next. It can differ from width times pixel size where
  // the memory belongs to someone else, so rows are addressed through it.
  std::ptrdiff_t stride = 0;
  sim::DisplaySurface* display = nullptr;  // the display surface the memory is, if it is one
};

Surface own_surface(const TextureDesc& desc) {
  // Rows are packed without padding: 1920 pixels of 4 bytes give a stride of 7680, and 1080 such
  // rows take 8294400 bytes. The widening to ptrdiff_t comes before the multiplication, which
  // keeps it out of 32-bit arithmetic.
  const std::ptrdiff_t stride = std::ptrdiff_t{desc.width} * pixel_bytes(desc.format);
  // The vector fills itself with zeros, so a new texture starts out with zero in every channel.
  auto bytes =
      std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(stride) * desc.height);
  // Taken before `bytes` is moved into the owner. Moving the shared pointer leaves the vector
  // where it is, so the address stays good.
  std::uint8_t* data = bytes->data();
  return {desc, std::move(bytes), data, stride};
}

class SimTexture final : public Texture {
 public:
  explicit SimTexture(Surface made) : surface(std::move(made)) {}
  TextureDesc desc() const override { return surface.desc; }
  Surface surface;
};

class SimShaderView final : public ShaderView {
 public:
  explicit SimShaderView(Surface made) : surface(std::move(made)) {}
  Surface surface;
};

class SimTargetView final : public TargetView {
 public:
  explicit SimTargetView(Surface made) : surface(std::move(made)) {}
  Surface surface;
};

// The cast is unchecked, so the texture must have come from this simulated seam. The reference
// lasts as long as the texture does; whoever needs the pixels longer copies the Surface.
const Surface& surface_of(Texture& texture) { return static_cast<SimTexture&>(texture).surface; }

// Copies a box of `source` to (x, y) of `destination`; what falls outside either is left out,
// and textures of different formats copy nothing, as Direct3D drops such copies.
void copy_box(const Surface& destination, std::uint32_t x, std::uint32_t y, const Surface& source,
              Box box) {
  // Formats must be equal, not merely of equal pixel size, since the bytes are moved without
  // conversion.
  if (destination.desc.format != source.desc.format) return;
  box.right = std::min(box.right, source.desc.width);
  box.bottom = std::min(box.bottom, source.desc.height);
  // Rejects an empty box, and one that starts beyond the source once its far edges were clamped.
  // The widths are unsigned, so the subtraction below would wrap to a huge number if left were
  // greater than right.
  if (box.left >= box.right || box.top >= box.bottom) return;
  // Guards the subtraction of x and y from the destination's size in the same way.
  if (x >= destination.desc.width || y >= destination.desc.height) return;
  // With a source 100 wide and a box from 80 to 120, right was clamped to 100, which leaves 20
  // columns; a destination 90 wide written at x = 75 has room for 15, so 15 are copied.
  const std::uint32_t width = std::min(box.right - box.left, destination.desc.width - x);
  const std::uint32_t height = std::min(box.bottom - box.top, destination.desc.height - y);
  const std::size_t bytes = pixel_bytes(source.desc.format);
  // Whole rows, packed in both: a display surface not yet presented takes them through its
  // file.
  const bool whole_rows = x == 0 && box.left == 0 && width == destination.desc.width &&
                          destination.stride == source.stride &&
                          destination.stride == static_cast<std::ptrdiff_t>(width * bytes);
  // The rows go over in one block starting at row box.top of the source, which is why both strides
  // have to equal the packed width. When write_rows answers false, the loop below copies the same
  // rows through the mapped pixels.
  if (whole_rows && destination.display &&
      destination.display->write_rows(static_cast<std::int32_t>(y),
                                      static_cast<std::int32_t>(height),
                                      source.data + box.top * source.stride))
    return;
  // Goes row by row because the two strides may differ and the box may be narrower than either
  // texture.
  for (std::uint32_t row = 0; row < height; ++row) {
    std::memcpy(destination.data + (y + row) * destination.stride + x * bytes,
                source.data + (box.top + row) * source.stride + box.left * bytes, width * bytes);
  }
}

// Copies run on the calling thread and are finished on return, where a real context only queues
// them. It holds no state of its own, so a context is not tied to one device.
class SimContext final : public Context {
 public:
  void copy_resource(Texture& destination, Texture& source) override {
    const Surface& from = surface_of(source);
    const Surface& to = surface_of(destination);
    // A whole-resource copy needs equal sizes and is dropped without an error otherwise; copy_box
    // then checks the formats.
    if (from.desc.width != to.desc.width || from.desc.height != to.desc.height) return;
    copy_box(to, 0, 0, from, {0, 0, 0, from.desc.width, from.desc.height, 1});
  }
  void copy_subresource_region(Texture& destination, std::uint32_t x, std::uint32_t y,
                               Texture& source, const Box& box) override {
    // Only the box's left, top, right and bottom count here: copy_box does not look at front and
    // back, since these textures have no depth.
    copy_box(surface_of(destination), x, y, surface_of(source), box);
  }
};

// Views the top left part of a surface, cut down to what the surface holds: a size of 2560 by 1440
// over a 1920 by 1080 texture gives 1920 by 1080. Without the cut the pipeline could run past the
// end of the memory.
gpu_sampling::ConstBgra8View source_pixels(const Surface& surface, Size size) {
  return {surface.data,
          {std::min<std::int32_t>(size.width, static_cast<std::int32_t>(surface.desc.width)),
           std::min<std::int32_t>(size.height, static_cast<std::int32_t>(surface.desc.height))},
          surface.stride};
}

// The GPU: the CPU pipeline over the pool of threads the knob gpu.threads sets (0 or absent:
// every hardware thread).
class SimPipeline final : public SamplingPipeline {
 public:
  // The pipeline is built on the pool, so pool_ has to stay declared before pipeline_: members are
  // constructed in that order and destroyed in reverse, which lets the pool outlive its user.
  SimPipeline(bool high_performance, std::size_t threads)
      : pool_(threads), pipeline_(high_performance, pool_) {}
  std::expected<void, RendererError> render_regions(
      ShaderView& source, Size source_size, TargetView& target, Size target_size,
      const std::optional<RegionList>& regions) override {
    const Surface& to = static_cast<SimTargetView&>(target).surface;
    const gpu_sampling::ConstBgra8View from =
        source_pixels(static_cast<SimShaderView&>(source).surface, source_size);
    // Used only for its clamped size. The view is of constant pixels, so the writable target is
    // put together below from the surface's own pointer and stride.
    const gpu_sampling::ConstBgra8View out = source_pixels(to, target_size);
    pipeline_.render_regions(from, {to.data, out.size, to.stride}, regions);
    // Drawing has no failure to report in the simulation; the result type is there for the
    // interface.
    return {};
  }

 private:
  gpu_sampling::RowPool pool_;
  gpu_sampling::CpuSamplingPipeline pipeline_;
};

class SimDevice final : public Device {
 public:
  std::expected<RenderTexture, RendererError> create_render_texture(std::uint32_t width,
                                                                    std::uint32_t height,
                                                                    std::uint32_t format) override {
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.bind_flags = kBindShaderResource | kBindRenderTarget;
    std::unique_ptr<Texture> texture;
    // Goes through create_texture so that an injected CreateTexture2D failure and the zero-size
    // check apply here too. The views are then built directly, so the knobs for the two view calls
    // do not affect a render texture.
    if (const HResult result = create_texture(desc, texture); failed(result))
      return std::unexpected(gpu_sampling::gpu_call_error("CreateTexture2D(sampling)", result));
    // Refers into the texture object on the heap, so it stays valid when the unique_ptr to that
    // object is moved into the result just before the views copy the surface.
    const Surface& surface = surface_of(*texture);
    return RenderTexture{std::move(texture), std::make_unique<SimShaderView>(surface),
                         std::make_unique<SimTargetView>(surface)};
  }
  HResult create_texture(const TextureDesc& desc, std::unique_ptr<Texture>& texture) override {
    if (const HResult result = injected("ID3D11Device::CreateTexture2D"); failed(result))
      return result;
    // Direct3D refuses a texture without width or height as well. An injected failure is answered
    // first, and `texture` is left alone in both cases.
    if (desc.width == 0 || desc.height == 0) return kEInvalidArg;
    texture = std::make_unique<SimTexture>(own_surface(desc));
    return kSOk;
  }
  HResult create_shader_view(Texture& texture, std::unique_ptr<ShaderView>& view) override {
    if (const HResult result = injected("ID3D11Device::CreateShaderResourceView"); failed(result))
      return result;
    const Surface& surface = surface_of(texture);
    // As in Direct3D, the use must have been declared when the texture was made. A desktop image
    // passes only if its monitor is marked shader readable, and a swap chain's buffer never does.
    if ((surface.desc.bind_flags & kBindShaderResource) == 0) return kEInvalidArg;
    view = std::make_unique<SimShaderView>(surface);
    return kSOk;
  }
  HResult create_target_view(Texture& texture, std::unique_ptr<TargetView>& view) override {
    if (const HResult result = injected("ID3D11Device::CreateRenderTargetView"); failed(result))
      return result;
    const Surface& surface = surface_of(texture);
    if ((surface.desc.bind_flags & kBindRenderTarget) == 0) return kEInvalidArg;
    view = std::make_unique<SimTargetView>(surface);
    return kSOk;
  }
  HResult removed_reason() override { return injected("ID3D11Device::GetDeviceRemovedReason"); }
  std::expected<std::unique_ptr<SamplingPipeline>, RendererError> create_pipeline(
      Context&, bool high_performance) override {
    // A count of 4 gives four threads, while 0, a negative value or an unset knob gives the
    // hardware count. The knob is read for each new pipeline, so a change leaves existing ones as
    // they are.
    const std::int64_t threads = machine_knob("gpu.threads", 0);
    // Counted once: the count reads a file of the system at every call.
    static const std::size_t hardware = gpu_sampling::RowPool::hardware_threads();
    return std::make_unique<SimPipeline>(
        high_performance, threads > 0 ? static_cast<std::size_t>(threads) : hardware);
  }
};

// Stands between an acquired frame and its texture. Each query makes a new texture object over the
// same pixels, and the copied surface keeps the duplication alive.
class SimResource final : public Resource {
 public:
  explicit SimResource(Surface surface) : surface_(std::move(surface)) {}
  HResult query_texture(std::unique_ptr<Texture>& texture) override {
    if (const HResult result = injected("IDXGIResource::QueryInterface(ID3D11Texture2D)");
        failed(result))
      return result;
    texture = std::make_unique<SimTexture>(surface_);
    return kSOk;
  }

 private:
  Surface surface_;
};

class SimDuplication final : public Duplication {
 public:
  explicit SimDuplication(std::shared_ptr<sim::DesktopDuplication> duplication)
      : duplication_(std::move(duplication)) {}

  DuplicationDesc desc() override {
    const sim::DuplicatedMonitor& m = duplication_->monitor();
    // The size comes from the monitor's rectangle on the desktop: edges at 1920 and 4480 make a
    // width of 2560, wherever the monitor stands.
    return {static_cast<std::uint32_t>(m.desktop.right - m.desktop.left),
            static_cast<std::uint32_t>(m.desktop.bottom - m.desktop.top),
            m.mode.refresh_numerator,
            m.mode.refresh_denominator,
            m.format,
            m.rotation + 1u,
            false};
  }
  HResult acquire_next_frame(std::uint32_t timeout_ms, FrameInfo& info,
                             std::unique_ptr<Resource>& resource) override {
    if (const HResult result = injected("IDXGIOutputDuplication::AcquireNextFrame"); failed(result))
      return result;
    const HResult result = duplication_->acquire_next_frame(timeout_ms, frame_);
    // A timeout is handed on like a failure, leaving `info` and `resource` as the caller had them.
    // Only a real frame goes further.
    if (failed(result) || result == kDxgiErrorWaitTimeout) return result;
    // Clears the fields the simulation does not fill, so nothing from the caller's previous frame
    // remains in them.
    info = {};
    info.last_present_time = frame_.last_present_time;
    info.last_mouse_update_time = frame_.last_mouse_update_time;
    info.accumulated_frames = frame_.accumulated_frames;
    info.total_metadata_buffer_size = frame_.metadata_bytes();
    const sim::Image& image = duplication_->image();
    const sim::DuplicatedMonitor& m = duplication_->monitor();
    TextureDesc desc;
    desc.width = static_cast<std::uint32_t>(image.width);
    desc.height = static_cast<std::uint32_t>(image.height);
    desc.format = m.format;
    // A texture from a monitor that is not shader readable cannot be given a shader view, so a
    // caller has to copy it into a texture of its own first.
    desc.bind_flags = kBindRenderTarget | (m.shader_readable ? kBindShaderResource : 0);
    // The texture points straight into the duplication's image without a copy, and the duplication
    // is its owner. The const_cast is needed because Surface has one pointer type for reading and
    // writing.
    resource = std::make_unique<SimResource>(
        Surface{desc, duplication_, const_cast<std::uint8_t*>(image.bgra.data()), image.stride()});
    return kSOk;
  }
  HResult release_frame() override {
    if (const HResult result = injected("IDXGIOutputDuplication::ReleaseFrame"); failed(result))
      return result;
    return duplication_->release_frame();
  }
  HResult frame_move_rects(std::uint32_t buffer_bytes, MoveRect* buffer,
                           std::uint32_t& required_bytes) override {
    if (const HResult result = injected("IDXGIOutputDuplication::GetFrameMoveRects");
        failed(result))
      return result;
    // The rectangles belong to the frame being held; frame_ still has its old contents after a
    // release, so this check keeps stale ones from being handed out.
    if (!duplication_->holds_frame()) return kDxgiErrorInvalidCall;
    // Set before the size is compared, so a caller whose buffer is too small learns how much to
    // bring. A frame without moves needs 0 bytes and succeeds even with an empty buffer.
    required_bytes = static_cast<std::uint32_t>(frame_.moves.size() * sizeof(MoveRect));
    if (buffer_bytes < required_bytes) return kDxgiErrorMoreData;
    for (std::size_t i = 0; i < frame_.moves.size(); ++i) {
      const sim::MovedArea& move = frame_.moves[i];
      const sim::Rect& r = move.destination;
      buffer[i] = {move.source_x, move.source_y, {r.left, r.top, r.right, r.bottom}};
    }
    return kSOk;
  }
  HResult frame_dirty_rects(std::uint32_t buffer_bytes, Region* buffer,
                            std::uint32_t& required_bytes) override {
    if (const HResult result = injected("IDXGIOutputDuplication::GetFrameDirtyRects");
        failed(result))
      return result;
    if (!duplication_->holds_frame()) return kDxgiErrorInvalidCall;
    // Follows the same protocol as the move rectangles: the needed size is reported first, and
    // nothing is written unless everything fits.
    required_bytes = static_cast<std::uint32_t>(frame_.dirty.size() * sizeof(Region));
    if (buffer_bytes < required_bytes) return kDxgiErrorMoreData;
    for (std::size_t i = 0; i < frame_.dirty.size(); ++i) {
      const sim::Rect& r = frame_.dirty[i];
      buffer[i] = {r.left, r.top, r.right, r.bottom};
    }
    return kSOk;
  }

 private:
  std::shared_ptr<sim::DesktopDuplication> duplication_;
  // Filled by acquire_next_frame and read by the two rectangle calls, so these describe the latest
  // acquired frame.
  sim::DuplicatedFrame frame_;
};

// Knows its monitor by name only and looks it up afresh at each description, so it follows changes
// of mode, place and rotation and survives the monitor's leaving.
class SimOutput final : public Output {
 public:
  SimOutput(std::string monitor, core::Clock& clock)
      : monitor_(std::move(monitor)), clock_(clock) {}

  HResult get_desc(OutputDesc& desc) override {
    // One snapshot serves both the failure check and the lookup, so the two cannot disagree.
    const auto machine = current_machine();
    if (const HResult result = injected_in(machine, "IDXGIOutput::GetDesc"); failed(result))
      return result;
    if (!machine) return gpu_sampling::kDxgiErrorNotFound;
    const std::vector<const sim::Monitor*> active = sim::active_monitors(*machine);
    const auto found = std::find_if(active.begin(), active.end(),
                                    [&](const sim::Monitor* m) { return m->name == monitor_; });
    if (found == active.end()) {
      desc.attached = false;  // the monitor left the desktop; the output stays until released
      return kSOk;
    }
    const sim::Monitor& m = **found;
    const sim::Rect r = sim::desktop_rect(m);
    desc.device_name = std::u16string(m.gdi_device_name.begin(), m.gdi_device_name.end());
    desc.desktop = {r.left, r.top, r.right, r.bottom};
    desc.attached = true;
    // DXGI numbers rotations from 1 for none, with 0 for unspecified, so the simulated 0 becomes 1
    // and 3 becomes 4.
    desc.rotation = m.rotation + 1u;
    // The index comes from pointer distance, which holds because the active monitors point into
    // this machine's own list. Gaps are kept: an inactive monitor still uses up its number.
    desc.monitor = kFirstMonitor + static_cast<sim::Hmonitor>(&m - machine->monitors.data());
    return kSOk;
  }
  HResult query_output1(std::unique_ptr<Output>& output1) override {
    if (const HResult result = injected("IDXGIOutput::QueryInterface(IDXGIOutput1)");
        failed(result))
      return result;
    // The interface query yields a second object for the same monitor; nothing is shared but the
    // name and the clock.
    output1 = std::make_unique<SimOutput>(monitor_, clock_);
    return kSOk;
  }
  HResult duplicate_output(Device&, std::unique_ptr<Duplication>& duplication) override {
    if (const HResult result = injected("IDXGIOutput1::DuplicateOutput"); failed(result))
      return result;
    auto made = sim::DesktopDuplication::create(monitor_, clock_);
    // The simulation's error code goes to the caller unchanged, and `duplication` stays as it was.
    if (!made) return made.error();
    duplication = std::make_unique<SimDuplication>(std::move(*made));
    return kSOk;
  }

 private:
  std::string monitor_;
  core::Clock& clock_;
};

// Presents onto the display under its window, into the surface every process of the root
// reads. The knob swap_chain.occluded makes Present answer DXGI_STATUS_OCCLUDED, and
// swap_chain.no_refresh_wait lets sync interval 1 return at once.
class SimSwapChain final : public SwapChain {
 public:
  SimSwapChain(std::string display, std::shared_ptr<sim::DisplaySurface> surface,
               core::Clock& clock)
      : display_(std::move(display)), surface_(std::move(surface)), clock_(clock) {}

  HResult present(std::uint32_t sync_interval, std::uint32_t) override {
    const auto machine = current_machine();
    if (const HResult result = injected_in(machine, "IDXGISwapChain::Present"); failed(result))
      return result;
    // Answered before the surface is presented, so an occluded present shows nothing and does not
    // wait.
    if (machine && sim::knob(*machine, "swap_chain.occluded").value_or(0) != 0)
      return kDxgiStatusOccluded;
    surface_->present();
    // The picture is already out at this point; the rest only paces the caller. An unreadable
    // machine means there is no refresh rate to wait on.
    if (sync_interval == 0 || !machine ||
        sim::knob(*machine, "swap_chain.no_refresh_wait").value_or(0) != 0)
      return kSOk;
    const sim::Monitor* display = nullptr;
    for (const sim::Monitor* m : sim::active_monitors(*machine))
      if (m->name == display_) display = m;
    // A display that has left the desktop has no refresh either, so Present returns at once.
    if (!display) return kSOk;
    // Waits for the start of a later refresh rather than for a fixed time: at count 100, interval
    // 1 sleeps until refresh 101 starts and interval 2 until 102. Time already spent drawing thus
    // shortens the wait.
    const core::TimePoint next = sim::refresh_start(
        display->current, sim::refresh_count(display->current, clock_.now()) + sync_interval);
    clock_.sleep_for(next - clock_.now());
    return kSOk;
  }
  HResult get_buffer(std::uint32_t index, std::unique_ptr<Texture>& buffer) override {
    if (const HResult result = injected("IDXGISwapChain::GetBuffer"); failed(result)) return result;
    if (index != 0) return kDxgiErrorInvalidCall;  // a flip-discard chain lends buffer 0 only
    // The format is left at TextureDesc's default. Copies into the buffer must come from a texture
    // of that same format, or copy_box drops them.
    TextureDesc desc;
    desc.width = static_cast<std::uint32_t>(surface_->width());
    desc.height = static_cast<std::uint32_t>(surface_->height());
    desc.bind_flags = kBindRenderTarget;
    // The last field marks the memory as a display surface, which opens the whole-row path in
    // copy_box. The buffer shares ownership, so it stays usable after the swap chain is gone.
    buffer = std::make_unique<SimTexture>(
        Surface{desc, surface_, surface_->pixels(), surface_->stride(), surface_.get()});
    return kSOk;
  }

 private:
  std::string display_;
  std::shared_ptr<sim::DisplaySurface> surface_;
  core::Clock& clock_;
};

class SimSwapChainFactory final : public SwapChainFactory {
 public:
  explicit SimSwapChainFactory(core::Clock& clock) : clock_(clock) {}
  HResult create_swap_chain_for_hwnd(Device&, WindowHandle window, const SwapChainDesc& desc,
                                     std::unique_ptr<SwapChain>& swap_chain) override {
    if (const HResult result = injected("IDXGIFactory2::CreateSwapChainForHwnd"); failed(result))
      return result;
    // Doubles as the test that the window exists: without a rectangle the call is refused.
    const auto rect = sim::get_window_rect(window);
    if (!rect) return kDxgiErrorInvalidCall;
    const sim::Hmonitor monitor =
        sim::monitor_from_window(window, sim::win32::kMonitorDefaultToNearest);
    const auto machine = current_machine();
    // The lower bound is tested first so that the subtraction cannot go below zero, for example
    // with a handle of 0. The upper bound matters because the machine is read after the monitor
    // was chosen and may have changed.
    if (!machine || monitor < kFirstMonitor || monitor - kFirstMonitor >= machine->monitors.size())
      return kDxgiErrorInvalidCall;
    // The display is fixed here by name; a window moved to another monitor later keeps presenting
    // on this one.
    const std::string display = machine->monitors[monitor - kFirstMonitor].name;
    // A size of 0 takes the window's.
    const std::uint32_t width =
        desc.width != 0 ? desc.width : static_cast<std::uint32_t>(rect->right - rect->left);
    const std::uint32_t height =
        desc.height != 0 ? desc.height : static_cast<std::uint32_t>(rect->bottom - rect->top);
    auto surface = sim::DisplaySurface::create(display, static_cast<std::int32_t>(width),
                                               static_cast<std::int32_t>(height));
    // Whatever kept the surface from being made, the caller is told of a lack of memory.
    if (!surface) return kEOutOfMemory;
    swap_chain = std::make_unique<SimSwapChain>(display, std::move(*surface), clock_);
    return kSOk;
  }
  HResult make_window_association(WindowHandle, std::uint32_t) override {
    // There is no window behaviour to switch off here, so the call only gives its knob a chance to
    // fail it.
    return injected("IDXGIFactory::MakeWindowAssociation");
  }

 private:
  core::Clock& clock_;
};

// An adapter and its outputs as its factory listed them.
class SimAdapter final : public Adapter {
 public:
  SimAdapter(std::shared_ptr<const sim::Machine> listed, std::size_t index, core::Clock& clock)
      : listed_(std::move(listed)), index_(index), clock_(clock) {}

  HResult enum_outputs(std::uint32_t index, std::unique_ptr<Output>& output) override {
    if (const HResult result = injected_in(listed_, "IDXGIAdapter::EnumOutputs"); failed(result))
      return result;
    std::uint32_t listed = 0;
    // `listed_` is not null here, since the factory makes adapters only from a machine it could
    // read.
    for (const sim::Monitor* m : sim::active_monitors(*listed_)) {
      if (m->adapter != index_) continue;
      // The index counts this adapter's outputs alone. With active monitors on adapters 0, 1 and
      // 0, index 1 of adapter 0 is the third monitor. Running out answers not found, which ends a
      // caller's enumeration.
      if (listed++ == index) {
        output = std::make_unique<SimOutput>(m->name, clock_);
        return kSOk;
      }
    }
    return gpu_sampling::kDxgiErrorNotFound;
  }
  HResult get_desc1(AdapterDesc& desc) override {
    if (const HResult result = injected_in(listed_, "IDXGIAdapter1::GetDesc1"); failed(result))
      return result;
    // The index was checked by enum_adapters1 against this same snapshot, which never changes, so
    // it needs no check here.
    const sim::Adapter& adapter = listed_->adapters[index_];
    const std::string name = "Simulated adapter " + std::to_string(index_);
    desc.description = std::u16string(name.begin(), name.end());
    desc.luid = {adapter.luid.low, adapter.luid.high};
    return kSOk;
  }
  HResult create_device(const DeviceRequest&, std::unique_ptr<Device>& device,
                        std::unique_ptr<Context>& context) override {
    if (const HResult result = injected("D3D11CreateDevice"); failed(result)) return result;
    // The request is not looked at: any feature level or flag gets the same device.
    device = std::make_unique<SimDevice>();
    context = std::make_unique<SimContext>();
    return kSOk;
  }
  HResult parent_factory2(std::unique_ptr<SwapChainFactory>& factory) override {
    if (const HResult result = injected("IDXGIAdapter::GetParent(IDXGIFactory2)"); failed(result))
      return result;
    factory = std::make_unique<SimSwapChainFactory>(clock_);
    return kSOk;
  }

 private:
  std::shared_ptr<const sim::Machine> listed_;
  std::size_t index_;
  core::Clock& clock_;
};

// As DXGI's factory, it lists the adapters and their outputs as they were when it was made
// (null: the machine could not be read, and there are none); a change of the displays takes a
// new factory. The outputs' own descriptions stay current.
class SimFactory final : public Factory {
 public:
  SimFactory(std::shared_ptr<const sim::Machine> listed, core::Clock& clock)
      : listed_(std::move(listed)), clock_(clock) {}
  HResult enum_adapters1(std::uint32_t index, std::unique_ptr<Adapter>& adapter) override {
    if (const HResult result = injected_in(listed_, "IDXGIFactory1::EnumAdapters1"); failed(result))
      return result;
    // Not found ends the enumeration, so an unreadable machine looks like one without adapters.
    if (!listed_ || index >= listed_->adapters.size()) return gpu_sampling::kDxgiErrorNotFound;
    adapter = std::make_unique<SimAdapter>(listed_, index, clock_);
    return kSOk;
  }

 private:
  std::shared_ptr<const sim::Machine> listed_;
  core::Clock& clock_;
};

class SimGraphics final : public GraphicsSystem {
 public:
  explicit SimGraphics(core::Clock& clock) : clock_(clock) {}
  HResult create_factory1(std::unique_ptr<Factory>& factory) override {
    auto machine = current_machine();
    if (const HResult result = injected_in(machine, "CreateDXGIFactory1"); failed(result))
      return result;
    // An unreadable machine still gets a factory, and the trouble shows only when its adapters are
    // listed.
    factory = std::make_unique<SimFactory>(std::move(machine), clock_);
    return kSOk;
  }

 private:
  core::Clock& clock_;
};

}  // namespace

// The clock is held by reference all the way down to the swap chains, so it must outlive
// everything made from this system.
std::unique_ptr<GraphicsSystem> sim_graphics(core::Clock& clock) {
  return std::make_unique<SimGraphics>(clock);
}

std::unique_ptr<GraphicsSystem> system_graphics() { return sim_graphics(sim::window_clock()); }

}  // namespace vorn::gpu_renderer
