#pragma once

// Windows build only.

#include <d3d11.h>

#include "gpu_renderer/graphics_api.h"

namespace vorn::gpu_renderer {

// The Direct3D objects behind this backend's seam objects.
ID3D11Device* d3d_device(Device& device);
ID3D11DeviceContext* d3d_context(Context& context);
ID3D11Texture2D* d3d_texture(Texture& texture);

}  // namespace vorn::gpu_renderer
