#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/channel.h"
#include "core/clock.h"
#include "renderer_host/renderer_messages.h"

namespace vorn::renderer_host {

// A mirror window handle as the renderer passes it around (HWND on Windows).
using WindowHandle = std::uintptr_t;

// "HWND(0x1a2b)", the form trace lines print a window handle in.
std::string debug_window_handle(WindowHandle window);

// Appends "pid=<pid> tid=<system thread id>", how the renderer's trace lines start.
void append_trace_ids(std::string& out);

// "pid=<pid> tid=<system thread id> thread=ThreadId(<n>) <text>".
std::string lifecycle_trace_message(std::string_view text);

// One Info record, module "renderer", stage "lifecycle", with lifecycle_trace_message(text).
// The renderer brackets its setup and teardown steps with "... enter" / "... return" pairs.
void trace_renderer_lifecycle(std::string_view text);

// What the draw loop keeps for the first-frame notification.
struct FirstFrameState {
  std::optional<core::TimePoint> first_presented_at;
  std::uint32_t presented_frames = 0;
  bool still_waiting = true;  // the starter has not yet been told about a frame
  core::Sender<FirstFrameNotice> first_frame;
  WindowHandle window = 0;
};

// Called by the frame loop after every presented frame. The first call tells the waiting
// starter (Presented on `first_frame`); later calls only count. Fails with
// "mapping start was cancelled" when the starter has stopped listening.
std::expected<void, std::string> notify_first_frame(FirstFrameState& state, core::TimePoint now);

}  // namespace vorn::renderer_host
