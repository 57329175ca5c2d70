#include "renderer_host/renderer_launch.h"

namespace vorn::renderer_host {
namespace {

// The Windows build has no mirror renderer yet: every attempt ends at once with a fatal
// failure, so a session start fails at stage "first-frame" and rolls back cleanly.
class UnavailableLauncher final : public RendererLauncher {
 public:
  std::expected<RendererOwnerThread, std::string> launch(RendererStartRequest request) override {
    return RendererOwnerThread::start([request = std::move(request)]() -> RendererOwnerResult {
      constexpr std::string_view kText = "the mirror renderer is not part of this build";
      (void)request.first_frame.send(FirstFrameNotice::failed(std::string(kText)));
      return std::unexpected(std::string(kText));
    });
  }
};

}  // namespace

RendererLauncher& platform_renderer_launcher() {
  static UnavailableLauncher launcher;
  return launcher;
}

}  // namespace vorn::renderer_host
