#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/clock.h"
#include "renderer_host/renderer_trace.h"

namespace vorn::gpu_renderer {

// Records every graphics call of one draw loop until its first frame is on screen (Info,
// stage "first-frame"), so a start that never shows a frame says where it stopped. Disabled for
// good by the first present; from then on every operation does nothing.
class FirstFrameTrace {
 public:
  FirstFrameTrace(core::Clock& clock, renderer_host::WindowHandle window);

  // "pid=.. tid=.. window=.. call=.. phase=.. elapsed_ms=.. acquire_timeouts=.. <message>".
  void note(std::string_view message);
  // Sets the phase, counts a call and notes "enter".
  void enter(std::string_view call);
  // The first present: notes "enter" in phase "presented" without counting a call, then
  // disables the trace.
  void presented();

  // Makes `call` traced: enter, the call, then "return duration_us=<n>".
  template <class F>
  decltype(auto) traced(std::string_view name, F&& call);

  bool disabled() const { return disabled_; }
  core::Clock& clock() { return clock_; }

  // The time-out bookkeeping of the frame loop before the first frame.
  std::uint64_t acquire_timeouts = 0;
  core::TimePoint next_device_check;

 private:
  void note_return(core::TimePoint started);

  core::Clock& clock_;
  bool disabled_ = false;
  core::TimePoint start_;
  std::string window_;  // as every note prints it
  std::string phase_ = "validate";
  std::uint64_t calls_ = 0;
};

template <class F>
decltype(auto) FirstFrameTrace::traced(std::string_view name, F&& call) {
  if (disabled_) return call();
  enter(name);
  const core::TimePoint started = clock_.now();
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    note_return(started);
  } else {
    decltype(auto) result = call();
    note_return(started);
    return result;
  }
}

}  // namespace vorn::gpu_renderer
