/*
 * Connects the renderer host to the mirror window: launching starts an owner thread that runs
 * renderer_owner_thread, with a draw body that runs the draw loop on the system graphics.
 */
#include "renderer/renderer_launch.h"

#include "display/display_config.h"
#include "gpu_renderer/system_graphics.h"

namespace vorn::renderer {
namespace {

class MirrorRendererLauncher final : public renderer_host::RendererLauncher {
 public:
  std::expected<renderer_host::RendererOwnerThread, std::string> launch(
      renderer_host::RendererStartRequest request) override {
    // The request is moved into the closure, so the new thread owns it after launch returns.
    return renderer_host::RendererOwnerThread::start([request = std::move(request)]() mutable {
      return renderer_owner_thread(std::move(request), system_draw_body());
    });
  }
};

}  // namespace

DrawBody system_draw_body() {
  return [](DrawContext context) {
    const auto graphics = gpu_renderer::system_graphics();
    gpu_renderer::draw_loop(std::move(context), *graphics, core::steady_clock());
  };
}

renderer_host::RendererLauncher& platform_renderer_launcher() {
  // Lives until the process ends, so the pointer in each environment stays valid.
  static MirrorRendererLauncher launcher;
  return launcher;
}

renderer_host::RendererStartEnvironment platform_renderer_environment() {
  return {&core::steady_clock(), &platform_renderer_launcher(),
          [] { return display::read_displays(true); }};
}

}  // namespace vorn::renderer
