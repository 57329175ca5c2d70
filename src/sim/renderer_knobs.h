#pragma once

#include <cstdint>

namespace vorn::sim {

// How the stand-in renderer of the Linux build behaves, from the machine's knobs
// "renderer.first_frame_delay_ms", "renderer.fail" (non-zero: every attempt fails fatally) and
// "renderer.retryable_failures" (the first N attempts of a process fail retryably).
struct RendererKnobs {
  std::int64_t first_frame_delay_ms = 0;
  bool fail = false;
  std::int64_t retryable_failures = 0;
};

// The knobs of the current machine; the defaults when it cannot be read.
RendererKnobs read_renderer_knobs();

}  // namespace vorn::sim
