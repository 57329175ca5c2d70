/*
 * Runs one draw thread from validation to its final report. draw_loop checks the context, then
 * start_and_run builds the graphics objects in dependency order: output, device, duplication, swap
 * chain, back buffer view, pipeline, and a cached frame where needed. It then hands them to
 * render_frame, which gives the result. An error at any of these steps returns early to draw_loop,
 * the one place that turns it into messages for the owner. Graphics calls go through the
 * FirstFrameTrace, so the log shows which one a stuck start was in.
 */
#include "gpu_renderer/draw_loop.h"

#include <cstdio>
#include <string>

#include "core/debug_text.h"
#include "core/utf.h"
#include "gpu_renderer/capture_device.h"
#include "gpu_renderer/frame_rules.h"
#include "gpu_sampling/gpu_probe.h"
#include "platform/environment.h"
#include "renderer_host/renderer_trace.h"

namespace vorn::gpu_renderer {
namespace {

using renderer_host::FirstFrameNotice;
using renderer_host::RendererExit;
using renderer_host::RendererNotice;

// Drops the NUL padding of a fixed-size name before conversion, so "A\0\0" becomes "A". A NUL in
// the middle is kept, and text made only of NULs comes out empty.
std::string text_of(std::u16string_view text) {
  while (!text.empty() && text.back() == u'\0') text.remove_suffix(1);
  return core::utf16_to_utf8(text);
}

std::string debug_rect(const Rect& r) { return core::debug_rect(r.left, r.top, r.right, r.bottom); }

std::string debug_luid(const Luid& luid) {
  return core::DebugRecord("LUID")
      .field("LowPart", std::to_string(luid.low))
      .field("HighPart", std::to_string(luid.high))
      .finish();
}

std::string debug_monitor(std::uintptr_t monitor) {
  // The longest result is 11 characters of prefix, 16 hex digits, the closing bracket and the
  // terminator, 29 bytes in all.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "HMONITOR(0x%llx)",
                static_cast<unsigned long long>(monitor));
  return buffer;
}

std::string debug_duplication(const DuplicationDesc& d) {
  return core::DebugRecord("DXGI_OUTDUPL_DESC")
      .field("Width", std::to_string(d.width))
      .field("Height", std::to_string(d.height))
      .field("RefreshRate",
             std::to_string(d.refresh_numerator) + "/" + std::to_string(d.refresh_denominator))
      .field("Format", std::to_string(d.format))
      .field("Rotation", std::to_string(d.rotation))
      .field("DesktopImageInSystemMemory", core::debug_bool(d.desktop_image_in_system_memory))
      .finish();
}

std::string debug_swap_chain(const SwapChainDesc& d) {
  return core::DebugRecord("DXGI_SWAP_CHAIN_DESC1")
      .field("Width", std::to_string(d.width))
      .field("Height", std::to_string(d.height))
      .field("Format", std::to_string(d.format))
      .field("Stereo", core::debug_bool(d.stereo))
      .field("SampleDesc", std::to_string(d.sample_count) + "/" + std::to_string(d.sample_quality))
      .field("BufferUsage", std::to_string(d.buffer_usage))
      .field("BufferCount", std::to_string(d.buffer_count))
      .field("Scaling", std::to_string(d.scaling))
      .field("SwapEffect", std::to_string(d.swap_effect))
      .field("AlphaMode", std::to_string(d.alpha_mode))
      .field("Flags", std::to_string(d.flags))
      .finish();
}

// Returns the unexpected value itself, which converts to a std::expected of whatever value type
// the caller returns.
std::unexpected<RendererError> fail(std::string text) {
  return std::unexpected(RendererError::failure(std::move(text)));
}

// Runs before any graphics call. A source with equal or reversed edges, such as (0, 0)-(0, 1080),
// counts as empty.
std::expected<void, RendererError> validate(const DrawContext& c) {
  if (c.window == 0) return fail("GPU renderer target HWND is null");
  if (c.target_width == 0 || c.target_height == 0)
    return fail("GPU renderer target dimensions must be non-zero");
  if (!(c.source.left < c.source.right && c.source.top < c.source.bottom))
    return fail("GPU renderer source rectangle is empty");
  return {};
}

// Start-up steps after validation, then the frame loop.
std::expected<void, RendererError> start_and_run(const DrawContext& c, GraphicsSystem& graphics,
                                                 FirstFrameTrace& trace,
                                                 renderer_host::FirstFrameState& first_frame) {
  // Read once per start, so a change to the variable takes effect only at the next run of the draw
  // loop.
  const bool dirty = dirty_copy_mode(platform::env_var("VORN_RENDER_COPY_MODE"));

  auto found =
      trace.traced("resolve-source", [&] { return find_output_for_source(graphics, c.source); });
  if (!found) return std::unexpected(found.error());
  // Both references borrow from `found`, which must therefore stay alive until the frame loop has
  // returned.
  Adapter& adapter = *found->adapter;
  Output& output = *found->output;

  // The adapter and output descriptions are read only for the trace. A failure here skips the note
  // and start-up goes on.
  AdapterDesc adapter_desc;
  if (!failed(
          trace.traced("IDXGIAdapter1::GetDesc1", [&] { return adapter.get_desc1(adapter_desc); })))
    trace.note("adapter=" + text_of(adapter_desc.description) +
               " luid=" + debug_luid(adapter_desc.luid));
  OutputDesc output_desc;
  if (!failed(trace.traced("IDXGIOutput::GetDesc", [&] { return output.get_desc(output_desc); })))
    trace.note("output=" + core::debug_quote(text_of(output_desc.device_name)) +
               " rect=" + debug_rect(output_desc.desktop) +
               " attached=" + std::string(core::debug_bool(output_desc.attached)) +
               " rotation=" + std::to_string(output_desc.rotation) +
               " monitor=" + debug_monitor(output_desc.monitor));

  // Locals are destroyed in reverse order: the factory and duplication declared below go before
  // the objects held here, and those go before the adapter and output in `found`.
  DrawState state;
  state.target =
      Size{static_cast<std::int32_t>(c.target_width), static_cast<std::int32_t>(c.target_height)};
  state.refresh_millihz = c.refresh_millihz;
  state.full_frame_copy = c.rendering.full_frame_copy;
  state.static_refresh = c.rendering.static_refresh;

  // Made on the adapter that owns the output, because DuplicateOutput refuses a device from
  // another adapter.
  auto device = trace.traced("D3D11CreateDevice", [&] { return create_render_device(adapter); });
  if (!device) return std::unexpected(device.error());
  state.device = std::move(device->device);
  state.context = std::move(device->context);

  std::unique_ptr<Duplication> duplication;
  const HResult duplicated = trace.traced("IDXGIOutput1::DuplicateOutput", [&] {
    return output.duplicate_output(*state.device, duplication);
  });
  if (auto made = check_made("IDXGIOutput1::DuplicateOutput", duplicated, duplication); !made)
    return std::unexpected(made.error());
  const DuplicationDesc duplication_desc =
      trace.traced("IDXGIOutputDuplication::GetDesc", [&] { return duplication->desc(); });
  trace.note("duplication=" + debug_duplication(duplication_desc));

  std::unique_ptr<SwapChainFactory> factory;
  // DXGI wants the swap chain made by the factory that the device's adapter came from, so the
  // factory is reached through the adapter and not created anew.
  const HResult parent =
      trace.traced("IDXGIAdapter::GetParent", [&] { return adapter.parent_factory2(factory); });
  if (auto made = check_made("IDXGIAdapter::GetParent(IDXGIFactory2)", parent, factory); !made)
    return std::unexpected(made.error());

  // Only the size is set here; the other fields keep the defaults of SwapChainDesc. The note comes
  // before the call so that a failed creation still shows what was asked for.
  SwapChainDesc swap_desc;
  swap_desc.width = c.target_width;
  swap_desc.height = c.target_height;
  trace.note("swap_chain=" + debug_swap_chain(swap_desc));
  const HResult created = trace.traced("IDXGIFactory2::CreateSwapChainForHwnd", [&] {
    return factory->create_swap_chain_for_hwnd(*state.device, c.window, swap_desc,
                                               state.swap_chain);
  });
  if (auto made = check_made("IDXGIFactory2::CreateSwapChainForHwnd", created, state.swap_chain);
      !made)
    return std::unexpected(made.error());
  // The value of DXGI_MWA_NO_ALT_ENTER, which keeps DXGI from switching the window to full screen
  // on Alt+Enter. The association belongs to a factory, so it is made on the one that created the
  // swap chain.
  constexpr std::uint32_t kNoAltEnter = 2;
  if (auto associated = check_call(
          "IDXGIFactory::MakeWindowAssociation",
          trace.traced("IDXGIFactory::MakeWindowAssociation",
                       [&] { return factory->make_window_association(c.window, kNoAltEnter); }));
      !associated)
    return associated;
  // In D3D11, buffer 0 stands for the current back buffer, so the one view made from it can serve
  // frame after frame.
  const HResult buffer = trace.traced("IDXGISwapChain::GetBuffer", [&] {
    return state.swap_chain->get_buffer(0, state.back_buffer);
  });
  if (auto made = check_made("IDXGISwapChain::GetBuffer", buffer, state.back_buffer); !made)
    return std::unexpected(made.error());
  const HResult view = trace.traced("ID3D11Device::CreateRenderTargetView", [&] {
    return state.device->create_target_view(*state.back_buffer, state.back_buffer_view);
  });
  if (failed(view))
    return std::unexpected(
        gpu_sampling::gpu_call_error("ID3D11Device::CreateRenderTargetView", view));
  if (!state.back_buffer_view) return fail("D3D11 returned no RTV");

  // A set option wins, even when it is false; the probe runs only when the option is unset.
  state.high_performance = c.rendering.high_performance_sampling.has_value()
                               ? *c.rendering.high_performance_sampling
                               : gpu_sampling::probe_high_performance_sampling();
  // Needs the device, the context and the sampling choice, so it comes after all three are
  // settled.
  auto pipeline = trace.traced("SamplingPipeline::new", [&] {
    return state.device->create_pipeline(*state.context, state.high_performance);
  });
  if (!pipeline) return std::unexpected(pipeline.error());
  state.pipeline = std::move(*pipeline);
  // A cached frame is built for static refresh or when high-performance sampling is off. With
  // static_refresh false and high_performance true, state.cached_frame stays empty and no texture
  // is allocated.
  if (state.static_refresh || !state.high_performance) {
    auto target = TextureTarget::create(trace, *state.device, c.target_width, c.target_height);
    if (!target) return std::unexpected(target.error());
    state.cached_frame = std::move(*target);
  }
  // The state and the duplication stay owned by this function while the frame loop uses them, and
  // they are released after it returns.
  return render_frame(FrameLoopInputs{state, *duplication, *c.stop, c.rendering.full_frame_copy,
                                      dirty, first_frame, c.event_sink, trace});
}

}  // namespace

// Whatever happens inside, control comes down to the end of this function: a validation or
// start-up error is held in `outcome`, mapped to a DrawResult, and sent.
void draw_loop(DrawContext context, GraphicsSystem& graphics, core::Clock& clock) {
  const std::string window = renderer_host::debug_window_handle(context.window);
  renderer_host::trace_renderer_lifecycle("draw enter window=" + window);
  // Elapsed times in the trace count from here, so validation is included.
  FirstFrameTrace trace(clock, context.window);
  trace.note("debug=first-frame-detailed-v1 source=" + debug_rect(context.source) + " target=" +
             std::to_string(context.target_width) + "x" + std::to_string(context.target_height) +
             " refresh_millihz=" + std::to_string(context.refresh_millihz) +
             " rendering=" + renderer_host::debug_rendering_options(context.rendering));
  renderer_host::FirstFrameState first_frame{std::nullopt, 0, true, context.first_frame,
                                             context.window};

  auto outcome = validate(context);
  // Skipped when validation failed, but the reporting below still runs and the owner gets its
  // answer.
  if (outcome) outcome = start_and_run(context, graphics, trace, first_frame);
  // Shows up only for a run that ended before its first present, since the trace is silent after
  // that.
  trace.note(
      "exit stop_requested=" + std::string(core::debug_bool(context.stop->load())) +
      " result=" + (outcome ? std::string("Ok(())") : "Err(" + outcome.error().to_debug() + ")"));

  // Starts as success, and stays so after a clean run or a capture loss that is reported as a
  // notice.
  DrawResult result;
  if (!outcome) {
    const RendererError& error = outcome.error();
    const std::string text = error.to_display();
    // The owner is still waiting for a first frame, so the error goes out on that channel as well
    // as in the result. A lost capture is marked retryable in both; other errors are marked failed
    // in both.
    if (first_frame.still_waiting) {
      const bool retry = error.capture_lost();
      (void)first_frame.first_frame.send(retry ? FirstFrameNotice::retryable(text)
                                               : FirstFrameNotice::failed(text));
      result = std::unexpected(
          RendererExit{retry ? RendererExit::Kind::Retryable : RendererExit::Kind::Failed, text});
    } else if (error.capture_lost()) {
      // Once a frame has been shown, a lost capture is not a failure of the thread: the notice
      // carries the news and the draw result stays Ok.
      context.event_sink(RendererNotice{RendererNotice::TopologyLost{}});
    } else {
      result = std::unexpected(RendererExit{RendererExit::Kind::Failed, text});
    }
  }
  // Traced before the send, which moves the result away.
  renderer_host::trace_renderer_lifecycle(
      "draw return window=" + window +
      " result=" + (result ? std::string("Ok(())") : "Err(" + result.error().to_debug() + ")"));
  (void)context.draw_result.send(std::move(result));
  // Signalled last so that an owner woken by it finds the result already in the channel. The wake
  // event may be absent.
  if (context.wake) (void)context.wake->signal();
}

}  // namespace vorn::gpu_renderer
