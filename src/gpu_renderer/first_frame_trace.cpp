/*
 * Writes the log lines of a draw loop's start. Entering a call stores its name as the phase, so
 * later notes carry it until the next call is entered, and a final "enter" without a "return"
 * points at the call that hung.
 */
#include "gpu_renderer/first_frame_trace.h"

#include <chrono>

#include "gpu_sampling/renderer_log.h"

namespace vorn::gpu_renderer {

// next_device_check is declared before clock_ and so is initialised first, which is why it reads
// the parameter and not the member.
FirstFrameTrace::FirstFrameTrace(core::Clock& clock, renderer_host::WindowHandle window)
    : next_device_check(clock.now() + std::chrono::seconds(5)),
      clock_(clock),
      start_(clock.now()),
      window_(renderer_host::debug_window_handle(window)) {}

void FirstFrameTrace::note(std::string_view message) {
  if (disabled_) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
  std::string text;
  text.reserve(128 + window_.size() + phase_.size() + message.size());
  renderer_host::append_trace_ids(text);
  text += " window=";
  text += window_;
  text += " call=";
  text += std::to_string(calls_);
  text += " phase=";
  text += phase_;
  text += " elapsed_ms=";
  text += std::to_string(elapsed);
  text += " acquire_timeouts=";
  text += std::to_string(acquire_timeouts);
  text += ' ';
  text += message;
  gpu_sampling::log_renderer(gpu_sampling::LogLevel::Info, "first-frame", std::move(text));
}

void FirstFrameTrace::enter(std::string_view call) {
  if (disabled_) return;
  phase_ = call;
  ++calls_;
  note("enter");
}

void FirstFrameTrace::presented() {
  if (disabled_) return;
  phase_ = "presented";
  note("enter");
  // Set only after the note, which would otherwise be dropped.
  disabled_ = true;
}

void FirstFrameTrace::note_return(core::TimePoint started) {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - started).count();
  note("return duration_us=" + std::to_string(us));
}

}  // namespace vorn::gpu_renderer
