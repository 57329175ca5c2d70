#pragma once

// Windows build only.

#include <memory>

#include "gpu_renderer/graphics_api.h"

namespace vorn::gpu_renderer {

// The seam over DXGI and Direct3D 11.
std::unique_ptr<GraphicsSystem> system_graphics();

}  // namespace vorn::gpu_renderer
