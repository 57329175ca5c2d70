/*
 * Formats the renderer's trace lines and keeps count of presented frames. A lifecycle message is
 * put together from process, thread and text, then logged; notify_first_frame takes the same path
 * to trace its send to the waiting starter.
 */
#include "renderer_host/renderer_trace.h"

#include <cstdio>
#include <limits>

#include "core/thread_id.h"
#include "diagnostics/logger.h"
#include "platform/process_info.h"

namespace vorn::renderer_host {

std::string debug_window_handle(WindowHandle window) {
  // The longest result, 7 characters, 16 hex digits and a bracket, takes 25 bytes with its
  // terminator.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "HWND(0x%llx)", static_cast<unsigned long long>(window));
  return buffer;
}

void append_trace_ids(std::string& out) {
  out += "pid=";
  out += std::to_string(platform::current_process_id());
  out += " tid=";
  out += std::to_string(platform::current_thread_id());
}

std::string lifecycle_trace_message(std::string_view text) {
  std::string message;
  message.reserve(64 + text.size());
  append_trace_ids(message);
  message += " thread=";
  message += core::debug_thread_id(core::runtime_thread_id());
  message += ' ';
  message += text;
  return message;
}

void trace_renderer_lifecycle(std::string_view text) {
  diagnostics::log_event(diagnostics::Level::Info, "renderer", "lifecycle", std::nullopt,
                         lifecycle_trace_message(text));
}

std::expected<void, std::string> notify_first_frame(FirstFrameState& state, core::TimePoint now) {
  if (!state.first_presented_at) state.first_presented_at = now;
  // The count stops at 4294967295 instead of wrapping to 0.
  if (state.presented_frames < std::numeric_limits<std::uint32_t>::max()) ++state.presented_frames;
  if (!state.still_waiting) return {};
  const bool sent = state.first_frame.send(FirstFrameNotice::presented()).has_value();
  // Traced before the result is checked, so a failed send leaves a record too.
  trace_renderer_lifecycle("first-frame notify window=" + debug_window_handle(state.window) +
                           " result=" + (sent ? "Ok(())" : "Err(SendError { .. })"));
  // still_waiting stays true here, so another call would send again.
  if (!sent) return std::unexpected(std::string("mapping start was cancelled"));
  state.still_waiting = false;
  return {};
}

}  // namespace vorn::renderer_host
