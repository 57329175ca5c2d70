#pragma once

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "renderer_host/renderer_launch.h"

namespace vorn::renderer_host {

// TEST AND SIMULATION INFRASTRUCTURE, not a renderer. Until the mirror renderer exists, the
// Linux build's launcher runs this stand-in, which keeps the renderer's contract towards the
// session exactly and draws nothing: its first frame counts as presented after a delay, it
// reports a frame rate every second, it fails on request (retryably or fatally), and it ends as
// soon as its stop flag is set and its wake event signalled.
struct StandInRendererBehaviour {
  core::Duration first_frame_delay{};
  enum class Failure { None, Retryable, Fatal };
  Failure failure = Failure::None;
};

inline constexpr std::string_view kStandInRetryableText =
    "stand-in renderer: injected retryable failure";
inline constexpr std::string_view kStandInFatalText = "stand-in renderer: injected failure";

// The owner thread's body. A Fatal failure ends with its text (the Failed exit), a Retryable one
// with nothing, as the renderer's owner thread does.
RendererOwnerResult run_stand_in_renderer(RendererStartRequest request,
                                          StandInRendererBehaviour behaviour, core::Clock& clock);

}  // namespace vorn::renderer_host
