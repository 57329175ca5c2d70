#include <atomic>
#include <chrono>

#include "renderer_host/renderer_launch.h"
#include "renderer_host/stand_in_renderer.h"
#include "sim/renderer_knobs.h"

namespace vorn::renderer_host {
namespace {

// The stand-in's behaviour for the next attempt, from the simulated machine's renderer knobs.
StandInRendererBehaviour next_behaviour() {
  // Counts launches across the whole process. With retryable_failures at 2, attempts 0 and 1 fail
  // and attempt 2 goes through, unless fail is set, which wins.
  static std::atomic<std::int64_t> attempts{0};
  const std::int64_t attempt = attempts.fetch_add(1);
  const sim::RendererKnobs knobs = sim::read_renderer_knobs();
  StandInRendererBehaviour behaviour;
  behaviour.first_frame_delay = std::chrono::milliseconds(knobs.first_frame_delay_ms);
  if (knobs.fail) {
    behaviour.failure = StandInRendererBehaviour::Failure::Fatal;
  } else if (attempt < knobs.retryable_failures) {
    behaviour.failure = StandInRendererBehaviour::Failure::Retryable;
  }
  return behaviour;
}

class StandInLauncher final : public RendererLauncher {
 public:
  std::expected<RendererOwnerThread, std::string> launch(RendererStartRequest request) override {
    return RendererOwnerThread::start(
        [request = std::move(request), behaviour = next_behaviour()]() mutable {
          return run_stand_in_renderer(std::move(request), behaviour, core::steady_clock());
        });
  }
};

}  // namespace

RendererLauncher& platform_renderer_launcher() {
  static StandInLauncher launcher;
  return launcher;
}

}  // namespace vorn::renderer_host
