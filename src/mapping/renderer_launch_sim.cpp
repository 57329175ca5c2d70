#include <atomic>
#include <chrono>

#include "mapping/renderer_launch.h"
#include "mapping/stand_in_renderer.h"
#include "sim/live_state.h"

namespace vorn::mapping {
namespace {

// The stand-in's behaviour for the next attempt, from the machine's knobs:
// "renderer.first_frame_delay_ms", "renderer.fail" (non-zero: every attempt fails fatally) and
// "renderer.retryable_failures" (the first N attempts of the process fail retryably).
StandInRendererBehaviour next_behaviour() {
  static std::atomic<std::int64_t> attempts{0};
  const std::int64_t attempt = attempts.fetch_add(1);
  StandInRendererBehaviour behaviour;
  auto machine = sim::read_machine();
  if (!machine) return behaviour;
  behaviour.first_frame_delay =
      std::chrono::milliseconds(sim::knob(*machine, "renderer.first_frame_delay_ms").value_or(0));
  if (sim::knob(*machine, "renderer.fail").value_or(0) != 0) {
    behaviour.failure = StandInRendererBehaviour::Failure::Fatal;
  } else if (attempt < sim::knob(*machine, "renderer.retryable_failures").value_or(0)) {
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

}  // namespace vorn::mapping
