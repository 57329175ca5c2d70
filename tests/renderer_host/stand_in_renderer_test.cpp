#include "renderer_host/stand_in_renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "core/manual_clock.h"

namespace vorn::renderer_host {
namespace {

using namespace std::chrono_literals;

// The stand-in on its own owner thread, with the starter's ends of the channel and flags.
class StandInRenderer : public testing::Test {
 protected:
  core::ManualClock clock;
  std::pair<core::Sender<FirstFrameNotice>, core::Receiver<FirstFrameNotice>> channel =
      core::make_channel<FirstFrameNotice>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<RendererWakeEvent> wake = *create_renderer_wake_event();
  std::mutex mutex;
  std::vector<RendererNotice> notices;

  // Moves the channel's sender into the request, so a test can call this once. The source's rate
  // of 60000/1001 is about 59.94 Hz, which the renderer reports as 60.
  RendererOwnerThread run(StandInRendererBehaviour behaviour) {
    display::Display source;
    source.refresh_numerator = 60000;
    source.refresh_denominator = 1001;
    RendererStartRequest request{source,
                                 {},
                                 std::move(channel.first),
                                 stop,
                                 wake,
                                 [this](RendererNotice n) {
                                   std::lock_guard lock(mutex);
                                   notices.push_back(std::move(n));
                                 },
                                 {}};
    // The thread uses the fixture's clock, mutex and notices through this, so it has to be joined
    // before the fixture is destroyed.
    return *RendererOwnerThread::start([request = std::move(request), behaviour, this]() mutable {
      return run_stand_in_renderer(std::move(request), behaviour, clock);
    });
  }

  FirstFrameNotice first_notice() {
    // The ten seconds are real time and just a limit for a renderer that never answers; a notice
    // ends the wait at once.
    auto notice =
        channel.second.receive_until(core::steady_clock(), core::steady_clock().now() + 10s);
    EXPECT_TRUE(notice.has_value());
    return notice.value_or(FirstFrameNotice::failed("no notice"));
  }

  std::size_t notice_count() {
    // The sink appends from the owner thread while the test polls the size.
    std::lock_guard lock(mutex);
    return notices.size();
  }

  void request_stop() {
    // The flag is set before the signal, so a renderer woken by it finds the stop request already
    // there.
    stop->store(true);
    wake->signal();
  }
};

TEST_F(StandInRenderer, PresentsAfterItsDelayReportsTheFrameRateAndStopsOnRequest) {
  // Read before the thread starts, because the renderer's own wait moves the manual clock forward.
  const core::TimePoint start = clock.now();
  RendererOwnerThread owner = run({.first_frame_delay = 2s});
  EXPECT_EQ(first_notice(), FirstFrameNotice::presented());
  EXPECT_GE(clock.now() - start, 2s);
  while (notice_count() < 2) std::this_thread::sleep_for(1ms);
  request_stop();
  EXPECT_TRUE(owner.join().has_value());
  std::lock_guard lock(mutex);
  EXPECT_EQ(notices[0], RendererNotice{RendererNotice::FrameRate{60}});
}

TEST_F(StandInRenderer, StopDuringTheDelayEndsWithoutAFrame) {
  // Stopping before the thread starts makes the outcome certain: the renderer meets the request
  // before its one-hour delay can pass.
  request_stop();
  RendererOwnerThread owner = run({.first_frame_delay = 1h});
  EXPECT_TRUE(owner.join().has_value());
  // Disconnected shows both that no notice was sent and that the ended thread let go of its
  // sender.
  EXPECT_EQ(channel.second.try_receive().error(), core::ReceiveError::Disconnected);
}

TEST_F(StandInRenderer, InjectedFailuresFollowTheRendererExits) {
  RendererOwnerThread retryable = run({.failure = StandInRendererBehaviour::Failure::Retryable});
  // A retryable failure shows in the notice alone; the owner thread still ends without an error.
  EXPECT_EQ(first_notice(), FirstFrameNotice::retryable(std::string(kStandInRetryableText)));
  EXPECT_TRUE(retryable.join().has_value());
}

TEST_F(StandInRenderer, FatalFailureEndsTheOwnerThreadWithItsText) {
  RendererOwnerThread fatal = run({.failure = StandInRendererBehaviour::Failure::Fatal});
  EXPECT_EQ(first_notice(), FirstFrameNotice::failed(std::string(kStandInFatalText)));
  // A fatal failure is told twice, in the notice and as the owner thread's result, with the same
  // text.
  EXPECT_EQ(fatal.join(), RendererOwnerResult(std::unexpect, std::string(kStandInFatalText)));
}

}  // namespace
}  // namespace vorn::renderer_host
