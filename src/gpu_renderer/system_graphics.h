#pragma once

#include <memory>

#include "gpu_renderer/graphics_api.h"

namespace vorn::gpu_renderer {

// This build's graphics seam: DXGI and Direct3D 11 on Windows, the simulated machine's desktop
// duplication and CPU device on Linux.
std::unique_ptr<GraphicsSystem> system_graphics();

}  // namespace vorn::gpu_renderer
