#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>

#include "config/group_config.h"
#include "core/channel.h"
#include "core/clock.h"
#include "gpu_renderer/frame_loop.h"
#include "gpu_renderer/graphics_api.h"
#include "renderer_host/renderer_messages.h"
#include "renderer_host/renderer_wake_event.h"

namespace vorn::gpu_renderer {

using DrawResult = std::expected<void, renderer_host::RendererExit>;

// What the owner thread hands its draw thread.
struct DrawContext {
  WindowHandle window = 0;
  Rect source;  // the virtual display's desktop rectangle
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  std::uint32_t refresh_millihz = 0;  // of the target display
  config::RenderingOptions rendering;
  std::shared_ptr<std::atomic<bool>> stop;
  core::Sender<renderer_host::FirstFrameNotice> first_frame;
  EventSink event_sink;
  core::Sender<DrawResult> draw_result;
  std::shared_ptr<renderer_host::RendererWakeEvent> wake;
};

// The body of a mirror group's draw thread: finds the source output, creates the device,
// duplication, swap chain and pipeline, runs the frame loop, and reports how it ended on the
// first-frame channel (while the first frame is pending), as a notice (TopologyLost after it)
// and as the draw result, which it sends before waking the owner.
void draw_loop(DrawContext context, GraphicsSystem& graphics, core::Clock& clock);

}  // namespace vorn::gpu_renderer
