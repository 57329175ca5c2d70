/*
 * Plays the owner thread's part in three steps: wait out the delay, report a failure or the first
 * frame, then send frame rates until stopped. Waits sleep on the wake event, but only the stop
 * flag ends the run early.
 */
#include <chrono>
#include <cmath>

#include "renderer_host/renderer_trace.h"
#include "renderer_host/stand_in_renderer.h"

namespace vorn::renderer_host {
namespace {

using namespace std::chrono_literals;

// Sleeps on the wake event until `until` or a stop request; true when asked to stop.
bool stop_requested_by(RendererStartRequest& request, core::Clock& clock, core::TimePoint until) {
  while (!request.stop->load() && clock.now() < until) request.wake->wait_until(clock, until);
  // The loop also ends when the time is reached, so the flag decides the answer.
  return request.stop->load();
}

std::uint32_t nominal_frame_rate(const display::Display& source) {
  if (source.refresh_denominator == 0) return 0;
  // Rounds to whole frames: 241500000 / 4028320 is about 59.95 and gives 60.
  return static_cast<std::uint32_t>(
      std::lround(double(source.refresh_numerator) / double(source.refresh_denominator)));
}

}  // namespace

RendererOwnerResult run_stand_in_renderer(RendererStartRequest request,
                                          StandInRendererBehaviour behaviour, core::Clock& clock) {
  if (stop_requested_by(request, clock, clock.now() + behaviour.first_frame_delay)) return {};
  switch (behaviour.failure) {
    case StandInRendererBehaviour::Failure::Retryable:
      (void)request.first_frame.send(
          FirstFrameNotice::retryable(std::string(kStandInRetryableText)));
      return {};
    case StandInRendererBehaviour::Failure::Fatal:
      (void)request.first_frame.send(FirstFrameNotice::failed(std::string(kStandInFatalText)));
      return std::unexpected(std::string(kStandInFatalText));
    case StandInRendererBehaviour::Failure::None: break;
  }
  // Only the sender is moved out; the request's stop, wake, source and event_sink are still used
  // below.
  FirstFrameState first{std::nullopt, 0, true, std::move(request.first_frame), 0};
  // A starter that stopped listening is no error for this thread, which ends with an empty result.
  if (auto notified = notify_first_frame(first, clock.now()); !notified) return {};
  const std::uint32_t rate = nominal_frame_rate(request.source);
  // Each tick is counted from the one before, so time spent in the sink does not add up as drift.
  for (core::TimePoint tick = clock.now() + 1s;; tick += 1s) {
    if (stop_requested_by(request, clock, tick)) return {};
    request.event_sink(RendererNotice{RendererNotice::FrameRate{rate}});
  }
}

}  // namespace vorn::renderer_host
