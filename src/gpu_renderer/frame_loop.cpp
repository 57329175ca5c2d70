/*
 * Runs the acquire, draw and present cycle of one desktop mirror until the stop flag is seen or a
 * step fails. render_frame builds a FrameLoop, whose turns() acquires a duplicated desktop frame
 * and hands a new image to draw_frame, which picks a path and presents the result. A timeout, or a
 * frame without a new image once something was presented, leads to static_refresh instead. The
 * time of the last present links the two: it sets how long the next acquire may wait and when a
 * refresh is due. A held frame must be released before the next acquire, so each turn begins by
 * dropping its textures and releasing it.
 */
#include "gpu_renderer/frame_loop.h"

#include <algorithm>
#include <string>

#include "core/debug_text.h"
#include "gpu_renderer/frame_rules.h"
#include "gpu_sampling/renderer_log.h"

namespace vorn::gpu_renderer {

using gpu_sampling::gpu_call_error;
using gpu_sampling::hresult_text;

namespace {

using core::debug_bool;

std::string debug_frame_info(const FrameInfo& info) {
  return core::DebugRecord("DXGI_OUTDUPL_FRAME_INFO")
      .field("LastPresentTime", std::to_string(info.last_present_time))
      .field("LastMouseUpdateTime", std::to_string(info.last_mouse_update_time))
      .field("AccumulatedFrames", std::to_string(info.accumulated_frames))
      .field("RectsCoalesced", debug_bool(info.rects_coalesced))
      .field("ProtectedContentMaskedOut", debug_bool(info.protected_content_masked_out))
      .field("TotalMetadataBufferSize", std::to_string(info.total_metadata_buffer_size))
      .field("PointerShapeBufferSize", std::to_string(info.pointer_shape_buffer_size))
      .finish();
}

std::string debug_texture_desc(const TextureDesc& d) {
  return core::DebugRecord("D3D11_TEXTURE2D_DESC")
      .field("Width", std::to_string(d.width))
      .field("Height", std::to_string(d.height))
      .field("MipLevels", std::to_string(d.mip_levels))
      .field("ArraySize", std::to_string(d.array_size))
      .field("Format", std::to_string(d.format))
      .field("SampleDesc", core::DebugRecord("DXGI_SAMPLE_DESC")
                               .field("Count", std::to_string(d.sample_count))
                               .field("Quality", std::to_string(d.sample_quality))
                               .finish())
      .field("Usage", std::to_string(d.usage))
      .field("BindFlags", std::to_string(d.bind_flags))
      .field("CPUAccessFlags", std::to_string(d.cpu_access_flags))
      .field("MiscFlags", std::to_string(d.misc_flags))
      .finish();
}

std::unexpected<RendererError> fail(std::string text) {
  return std::unexpected(RendererError::failure(std::move(text)));
}

// The state one frame loop keeps from turn to turn.
class FrameLoop {
 public:
  // The interval is worked out once here, so a later change of refresh_millihz in the state has no
  // effect on a running loop.
  explicit FrameLoop(FrameLoopInputs& in)
      : in_(in),
        clock_(in.trace.clock()),
        interval_(frame_interval(in.state.refresh_millihz)),
        held_(in.duplication) {
    stats_.window_start = clock_.now();
  }

  // The result is taken before the cleanup, so a failing release cannot replace the error that
  // ended the loop. The cleanup goes from the frame's own textures to the release, then to the
  // source copy, and leaves the shared capture resources for last.
  std::expected<void, RendererError> run() {
    auto result = turns();
    acquired_.reset();
    resource_.reset();
    if (held_.armed()) (void)held_.release();  // logged by the release; the loop ends anyway
    buffers_ = CopyBuffers{};
    source_.reset();
    drop_capture_resources(in_.state);
    return result;
  }

 private:
  bool stop_requested() const { return in_.stop.load(); }
  std::string stop_text() const { return std::string(debug_bool(stop_requested())); }

  std::expected<void, RendererError> turns() {
    for (;;) {
      // Tested here and again after the acquire, because a stop can arrive while the acquire is
      // waiting.
      if (stop_requested()) return {};
      // The references to the desktop image go first, since the image is no longer valid once
      // ReleaseFrame has been called.
      acquired_.reset();
      resource_.reset();
      // Not armed on the first turn or after a timeout; ReleaseFrame without a held frame would
      // return an error and end the loop.
      if (held_.armed()) {
        if (auto released = held_.release(); !released) return released;
      }
      report_frame_rate();

      const std::uint32_t wait =
          acquire_wait_ms(in_.state.static_refresh, last_present_, interval_, clock_.now());
      in_.trace.note("acquire_request timeout_ms=" + std::to_string(wait) +
                     " stop_requested=" + stop_text());
      const HResult acquired = in_.trace.traced("IDXGIOutputDuplication::AcquireNextFrame", [&] {
        return in_.duplication.acquire_next_frame(wait, info_, resource_);
      });
      in_.trace.note("acquire_result=" +
                     (failed(acquired) ? "Err(" + hresult_text(acquired) + ")" : "Ok(())") +
                     " stop_requested=" + stop_text());
      // Must come before the general test: 0x887A0027 has its top bit set, so failed() is true for
      // a timeout too. No frame was handed out, so the guard stays unarmed.
      if (acquired == kDxgiErrorWaitTimeout) {
        resource_.reset();
        check_device_while_waiting();
        if (auto refreshed = static_refresh(); !refreshed) return refreshed;
        continue;
      }
      if (failed(acquired)) {
        resource_.reset();
        return std::unexpected(
            gpu_call_error("IDXGIOutputDuplication::AcquireNextFrame", acquired));
      }
      // Armed only after a successful acquire. From here the frame is given back at the start of
      // the next turn or, when the loop ends, by run().
      held_.arm();
      in_.trace.note("frame_acquired info=" + debug_frame_info(info_) +
                     " resource_present=" + std::string(debug_bool(resource_ != nullptr)) +
                     " stop_requested=" + stop_text());
      if (stop_requested()) return {};
      // A zero present time means no new desktop image, as when only the pointer moved. Before the
      // first present such a frame is drawn anyway, so that there is a picture to show.
      if (info_.last_present_time == 0 && last_present_) {
        if (auto refreshed = static_refresh(); !refreshed) return refreshed;
        continue;
      }
      if (auto drawn = draw_frame(); !drawn) return drawn;
    }
  }

  // Runs every turn, timeouts included. While the window is shorter than a second, frame_rate
  // gives nothing and the count keeps growing; after a report, count and start are reset together,
  // so 120 frames over 2 s are sent as 60 and the next window starts from zero.
  void report_frame_rate() {
    auto& rate = in_.first_frame;
    if (!rate.first_presented_at) return;
    const core::TimePoint now = clock_.now();
    const auto fps = frame_rate(rate.presented_frames, *rate.first_presented_at, now);
    if (!fps) return;
    rate.presented_frames = 0;
    rate.first_presented_at = now;
    in_.event_sink(renderer_host::RendererNotice{renderer_host::RendererNotice::FrameRate{*fps}});
  }

  // Counts each timeout while tracing is on, but asks the device at most once in five seconds. The
  // answer is only noted and does not end the loop.
  void check_device_while_waiting() {
    FirstFrameTrace& trace = in_.trace;
    if (trace.disabled()) return;
    ++trace.acquire_timeouts;
    const core::TimePoint now = clock_.now();
    if (now < trace.next_device_check) return;
    trace.next_device_check = now + std::chrono::seconds(5);
    const HResult reason = trace.traced("ID3D11Device::GetDeviceRemovedReason",
                                        [&] { return in_.state.device->removed_reason(); });
    trace.note("last_hresult=" + hresult_text(kDxgiErrorWaitTimeout) +
               " device_removed_reason=" + hresult_text(reason));
  }

  std::expected<void, RendererError> notify_presented(core::TimePoint now) {
    if (auto notified = renderer_host::notify_first_frame(in_.first_frame, now); !notified)
      return fail(notified.error());
    return {};
  }

  // Does nothing, successfully, when no refresh is due. The present uses sync interval 0, so
  // repeating a picture does not wait for a vertical blank.
  std::expected<void, RendererError> static_refresh() {
    const core::TimePoint now = clock_.now();
    if (!static_refresh_due(in_.state.static_refresh, last_present_, stop_requested(), interval_,
                            now))
      return {};
    if (auto presented = present_cached_frame(in_.trace, in_.state, 0); !presented)
      return presented;
    if (auto notified = notify_presented(now); !notified) return notified;
    // static_refresh_due has shown that last_present_ holds a value. Moving it by whole intervals
    // keeps lateness from adding up: with a 16 ms interval, a last present at 100 ms and now at
    // 135 ms, it becomes 132 and the next refresh is due at 148, not 151.
    last_present_ = advance_on_grid(*last_present_, interval_, now);
    return {};
  }

  // Follows the present of a newly drawn frame. The time is read after Present returns and starts
  // a new grid for the refreshes that follow.
  std::expected<void, RendererError> presented_steps() {
    in_.trace.presented();
    const core::TimePoint now = clock_.now();
    if (auto notified = notify_presented(now); !notified) return notified;
    last_present_ = now;
    return {};
  }

  // For frames that bypass the source copy, which would otherwise miss their changes. The next
  // SourceCopy frame then builds a new texture and draws in full.
  void release_source_copy() {
    source_.reset();
    previous_via_cache_ = false;
  }

  // The trace gets a note each time, the log only when the state changes. An empty direct_logged_
  // equals neither value, so the first call always logs.
  void note_direct_view(bool available) {
    in_.trace.note("direct_source_view_available=" + std::string(debug_bool(available)));
    if (direct_logged_ == available) return;
    direct_logged_ = available;
    gpu_sampling::log_renderer(gpu_sampling::LogLevel::Info, "legacy-source",
                               available ? "sampling acquired desktop texture directly; source "
                                           "copy bypassed"
                                         : "using copied desktop texture (full-copy requested or "
                                           "direct SRV unavailable)");
  }

  // Without a cached frame the drawing goes straight to the back buffer. present_cached_frame
  // skips its copy in the same case, so the two agree.
  TargetView& draw_target(bool into_cache) {
    DrawState& s = in_.state;
    if (into_cache && s.cached_frame) return *s.cached_frame->texture.target;
    return *s.back_buffer_view;
  }

  std::expected<void, RendererError> present_drawn(bool through_cache) {
    auto presented = through_cache ? present_cached_frame(in_.trace, in_.state, 1)
                                   : present_frame(in_.trace, in_.state, 1);
    if (!presented) return presented;
    return presented_steps();
  }

  std::expected<void, RendererError> draw_frame() {
    FirstFrameTrace& trace = in_.trace;
    DrawState& s = in_.state;
    if (!resource_) return fail("Desktop Duplication returned no texture");
    const HResult queried = trace.traced("IDXGIResource::QueryInterface(ID3D11Texture2D)",
                                         [&] { return resource_->query_texture(acquired_); });
    if (auto made =
            check_made("IDXGIResource::QueryInterface(ID3D11Texture2D)", queried, acquired_);
        !made)
      return std::unexpected(made.error());
    const TextureDesc desc =
        trace.traced("ID3D11Texture2D::GetDesc", [&] { return acquired_->desc(); });
    trace.note("source_texture=" + debug_texture_desc(desc));
    if (desc.format != kFormatB8G8R8A8Unorm)
      return fail("unsupported Desktop Duplication texture format " + std::to_string(desc.format));
    const Size size{static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};

    FramePath path = choose_frame_path(s.high_performance, in_.copy_whole_frames, desc, s.target);
    // Local, so the view is gone before the next turn releases the image it reads.
    std::unique_ptr<ShaderView> direct;
    if (path == FramePath::DirectView) {
      const HResult made = trace.traced(
          "direct_source_view", [&] { return s.device->create_shader_view(*acquired_, direct); });
      // Not an error: the frame takes the slower path through the source copy instead.
      if (failed(made) || !direct) {
        direct.reset();
        path = FramePath::SourceCopy;
      }
    }
    if (s.high_performance) note_direct_view(direct != nullptr);

    if (path == FramePath::IdentityCopy) {
      trace.traced("copy_identity_frame", [&] {
        // Filling the cache as well lets a later static refresh repeat this picture. The back
        // buffer is complete afterwards, hence present_drawn(false) below.
        if (s.cached_frame) {
          s.context->copy_resource(*s.cached_frame->texture.texture, *acquired_);
          s.context->copy_resource(*s.back_buffer, *s.cached_frame->texture.texture);
        } else {
          s.context->copy_resource(*s.back_buffer, *acquired_);
        }
      });
      release_source_copy();
      if (auto presented = present_drawn(false); !presented) return presented;
      count_copy(CopyPlan{CopyAction::Whole, false, 0}, size, 0, stats_);
      log_dirty_copy_stats(stats_, in_.copy_whole_frames, in_.dirty_mode, desc.width, desc.height,
                           clock_.now());
      return {};
    }

    if (path == FramePath::DirectView) {
      auto drawn = trace.traced("SamplingPipeline::render_regions(direct)", [&] {
        return s.pipeline->render_regions(*direct, size, draw_target(true), s.target, std::nullopt);
      });
      if (!drawn) return drawn;
      release_source_copy();
      return present_drawn(s.cached_frame.has_value());
    }

    bool rebuilt = false;
    // Resetting first frees the old texture before the new one is made and leaves source_ empty if
    // that fails. `rebuilt` tells the copy step that the texture holds no earlier picture to
    // update in part.
    if (!source_ || source_size_ != size) {
      source_.reset();
      auto made = trace.traced("create_source_texture",
                               [&] { return create_source_texture(*s.device, desc); });
      if (!made) return std::unexpected(made.error());
      source_ = std::move(*made);
      source_size_ = size;
      rebuilt = true;
    }
    const bool has_regions = trace.traced("copy_source_frame", [&] {
      return copy_source_frame(*s.context, in_.duplication, info_, *acquired_, *source_->texture,
                               in_.copy_whole_frames, rebuilt, buffers_, stats_);
    });
    if (!source_->texture) return fail("source texture was not initialized");
    if (!source_->view) return fail("source texture view was not initialized");
    const bool full_region =
        std::find(buffers_.regions.begin(), buffers_.regions.end(),
                  Region{0, 0, size.width, size.height}) != buffers_.regions.end();
    const bool quality = !s.high_performance;
    // Static refresh needs every picture in the cache to repeat it. Otherwise only a quality frame
    // that changed in parts goes there; one with a region covering the whole source is drawn
    // straight to the back buffer.
    const bool use_cache = s.static_refresh || (quality && has_regions && !full_region);
    trace.note("sampling quality=" + std::string(debug_bool(quality)) +
               " use_cache=" + std::string(debug_bool(use_cache)) +
               " texture_rebuilt=" + std::string(debug_bool(rebuilt)) +
               " has_regions=" + std::string(debug_bool(has_regions)));
    std::optional<RegionList> regions;
    // A partial draw is right only if the cache already holds the previous frame. With static
    // refresh off, quality frames that change in part, part, whole, part are drawn in full, by
    // regions, in full, and in full again, because the third one bypassed the cache.
    if (quality && has_regions && use_cache && previous_via_cache_) regions = buffers_.regions;
    auto drawn = trace.traced("SamplingPipeline::render_regions", [&] {
      return s.pipeline->render_regions(*source_->view, size, draw_target(use_cache), s.target,
                                        regions);
    });
    if (!drawn) return drawn;
    if (auto presented = present_drawn(use_cache); !presented) return presented;
    log_dirty_copy_stats(stats_, in_.copy_whole_frames, in_.dirty_mode, desc.width, desc.height,
                         clock_.now());
    previous_via_cache_ = use_cache;
    return {};
  }

  FrameLoopInputs& in_;
  core::Clock& clock_;
  const core::Duration interval_;
  // Empty until the first present; until then the acquire waits its full time and no refresh is
  // due.
  std::optional<core::TimePoint> last_present_;
  // Declared before resource_ and acquired_, so that destruction, which runs in reverse, drops
  // those before releasing the frame.
  FrameReleaseGuard held_;
  FrameInfo info_;
  std::unique_ptr<Resource> resource_;
  std::unique_ptr<Texture> acquired_;
  std::optional<SourceCopy> source_;  // present exactly while valid
  // Meaningful only while source_ is set.
  Size source_size_;
  bool previous_via_cache_ = false;
  std::optional<bool> direct_logged_;
  CopyBuffers buffers_;
  DirtyCopyStats stats_;
};

}  // namespace

FrameReleaseGuard::~FrameReleaseGuard() {
  if (armed_) (void)release();  // gpu_call_error has logged a failure
}

// Disarms before the call, so the destructor does not try a failed release a second time.
std::expected<void, RendererError> FrameReleaseGuard::release() {
  armed_ = false;
  const HResult result = duplication_.release_frame();
  if (failed(result))
    return std::unexpected(gpu_call_error("IDXGIOutputDuplication::ReleaseFrame", result));
  return {};
}

std::expected<void, RendererError> present_frame(FirstFrameTrace& trace, DrawState& state,
                                                 std::uint32_t sync_interval) {
  trace.note("present_request sync_interval=" + std::to_string(sync_interval) + " flags=0");
  // Only codes with the top bit set are errors; a status such as kDxgiStatusOccluded counts as a
  // successful present.
  const HResult result = trace.traced("IDXGISwapChain::Present",
                                      [&] { return state.swap_chain->present(sync_interval, 0); });
  trace.note("present_hresult=" + hresult_text(result));
  if (failed(result)) return std::unexpected(gpu_call_error("IDXGISwapChain::Present", result));
  return {};
}

std::expected<void, RendererError> present_cached_frame(FirstFrameTrace& trace, DrawState& state,
                                                        std::uint32_t sync_interval) {
  // The copy is repeated for each present because a flip-discard swap chain does not keep the back
  // buffer's contents afterwards.
  if (state.cached_frame) {
    trace.traced("ID3D11DeviceContext::CopyResource(cached)", [&] {
      state.context->copy_resource(*state.back_buffer, *state.cached_frame->texture.texture);
    });
  }
  return present_frame(trace, state, sync_interval);
}

std::expected<void, RendererError> render_frame(FrameLoopInputs inputs) {
  // The loop keeps a reference to `inputs`, which as a by-value parameter outlives it.
  FrameLoop loop(inputs);
  return loop.run();
}

}  // namespace vorn::gpu_renderer
