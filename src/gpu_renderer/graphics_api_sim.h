#pragma once

// Linux build only.

#include <memory>

#include "core/clock.h"
#include "gpu_renderer/graphics_api.h"

namespace vorn::gpu_renderer {

// The seam over the simulated machine, waiting on `clock`; system_graphics() uses the window
// clock.
std::unique_ptr<GraphicsSystem> sim_graphics(core::Clock& clock);

}  // namespace vorn::gpu_renderer
