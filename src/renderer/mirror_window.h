#pragma once

// The renderer owner thread of one mirror group: the mirror window over the target display,
// its class, the input guard and the taskbar guard, and the message pump that runs beside the
// scoped draw thread.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "config/group_config.h"
#include "core/channel.h"
#include "display/display.h"
#include "gpu_renderer/draw_loop.h"
#include "renderer_host/renderer_launch.h"
#include "renderer_host/renderer_messages.h"
#include "renderer_host/renderer_wake_event.h"

namespace vorn::renderer {

using gpu_renderer::DrawContext;
using gpu_renderer::DrawResult;
using renderer_host::RendererExit;
using renderer_host::WindowHandle;

// The draw thread's body; production runs the draw loop (renderer_launch.h). It ends by
// sending its result on `draw_result` and signalling `wake`.
using DrawBody = std::function<void(DrawContext)>;

// Success or how the owner ended: what create_mirror_window returns.
using OwnerResult = std::expected<void, RendererExit>;

// "Ok(())" or "Err(Failed(\"...\"))".
std::string debug_owner_result(const OwnerResult& result);

// numerator * 1000 / denominator of the display's refresh rate, or 60000 when either is 0.
std::uint32_t refresh_millihz(const display::Display& display);

// "VORNMirrorWindow-<pid>-<n>", n from a process-wide counter starting at 1.
std::string next_mirror_class_name();

// The owner thread's body: runs the window, reports a failure on the first-frame channel (and,
// for Failed, through the event sink) and returns the Failed text.
renderer_host::RendererOwnerResult renderer_owner_thread(
    renderer_host::RendererStartRequest request, const DrawBody& draw);

// Creates, runs and tears down the window and everything tied to it; returns once the draw
// thread has ended.
OwnerResult create_mirror_window(
    const display::Display& target, const display::Display& source,
    const config::RenderingOptions& rendering, const std::shared_ptr<std::atomic<bool>>& stop,
    const std::shared_ptr<renderer_host::RendererWakeEvent>& wake,
    const core::Sender<renderer_host::FirstFrameNotice>& first_frame,
    const std::function<void(renderer_host::RendererNotice)>& event_sink, const DrawBody& draw);

// The window procedure: the input guard first, then WM_DESTROY and WM_CLOSE.
std::int64_t mirror_wndproc(WindowHandle window, std::uint32_t message, std::uint64_t wparam,
                            std::int64_t lparam);

// The draw thread's context but for the sending end of its result channel, which the pump makes.
struct DrawSetup {
  WindowHandle window = 0;
  display::Rect source;
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  std::uint32_t refresh_millihz = 0;
  config::RenderingOptions rendering;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<renderer_host::RendererWakeEvent> wake;
  const core::Sender<renderer_host::FirstFrameNotice>& first_frame;
  const std::function<void(renderer_host::RendererNotice)>& event_sink;
};

// Starts the scoped draw thread, pumps until its result, and joins it.
DrawResult run_message_pump(const DrawSetup& setup, const DrawBody& draw);

// Dispatches messages and waits on `wake` until the draw result is in.
DrawResult pump_messages(core::Receiver<DrawResult>& results, std::atomic<bool>& stop,
                         renderer_host::RendererWakeEvent& wake);

// The draw thread's body around `draw`: it wakes the pump however `draw` ends. Whether `draw`
// ended abnormally (threw).
bool draw_thread(DrawContext context, const DrawBody& draw);

}  // namespace vorn::renderer
