#pragma once

// The mirror renderer behind the session's launch seam.

#include "renderer/mirror_window.h"
#include "renderer_host/renderer_attempt.h"
#include "renderer_host/renderer_launch.h"

namespace vorn::renderer {

// The draw loop over this build's graphics seam and the steady clock.
DrawBody system_draw_body();

// Runs renderer_owner_thread with system_draw_body() on a new owner thread.
renderer_host::RendererLauncher& platform_renderer_launcher();

// The steady clock, platform_renderer_launcher() and read_displays with details.
renderer_host::RendererStartEnvironment platform_renderer_environment();

}  // namespace vorn::renderer
