/*
 * Checks the lifecycle trace line and the step that tells the starter about the first presented
 * frame. The fixture joins a captured diagnostics stream, a manual clock and a real channel to one
 * FirstFrameState, which each call of notify_first_frame updates. The first call sends the notice
 * and writes a trace; later ones just count frames.
 */
#include "renderer_host/renderer_trace.h"

#include <gtest/gtest.h>

#include "core/thread_id.h"
#include "support/diagnostics_capture.h"
#include "support/manual_clock.h"

namespace vorn::renderer_host {
namespace {

using ::vorn::test::DiagnosticsCapture;

TEST(LifecycleTrace, NamesProcessSystemThreadAndRuntimeThread) {
  DiagnosticsCapture capture;
  // The count taken beforehand shows that the call adds exactly one record, whatever the capture
  // already holds.
  const std::size_t before = capture.records("renderer", "lifecycle").size();
  trace_renderer_lifecycle("owner-thread enter");
  const auto records = capture.records("renderer", "lifecycle");
  ASSERT_EQ(records.size(), before + 1);
  EXPECT_EQ(records.back().level, diagnostics::Level::Info);
  EXPECT_EQ(records.back().message,
            "pid=" + std::to_string(platform::current_process_id()) +
                " tid=" + std::to_string(platform::current_thread_id()) + " thread=ThreadId(" +
                std::to_string(core::runtime_thread_id()) + ") owner-thread enter");
  EXPECT_EQ(records.back().mapping_session_id, "-");
}

class NotifyFirstFrame : public testing::Test {
 protected:
  DiagnosticsCapture capture;
  test::ManualClock clock;
  std::pair<core::Sender<FirstFrameNotice>, core::Receiver<FirstFrameNotice>> channel =
      core::make_channel<FirstFrameNotice>();
  // The state starts with no first frame time, no frames counted and the starter still waiting. It
  // gets a copy of the sender, so the fixture's own sender keeps the channel connected and an
  // empty channel reads as Timeout, not Disconnected.
  FirstFrameState state{std::nullopt, 0, true, channel.first, 0x1a2b};
};

TEST_F(NotifyFirstFrame, TellsTheStarterOnceAndCountsEveryFrame) {
  const core::TimePoint first = clock.now();
  ASSERT_TRUE(notify_first_frame(state, first).has_value());
  clock.advance(std::chrono::milliseconds(16));
  ASSERT_TRUE(notify_first_frame(state, clock.now()).has_value());

  // The second frame came 16 ms later, yet the recorded time is still that of the first.
  EXPECT_EQ(state.first_presented_at, first);
  EXPECT_EQ(state.presented_frames, 2u);
  EXPECT_FALSE(state.still_waiting);
  EXPECT_EQ(channel.second.try_receive(), FirstFrameNotice::presented());
  EXPECT_EQ(channel.second.try_receive(), std::unexpected(core::ReceiveError::Timeout));
  const auto records = capture.records("renderer", "lifecycle");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().message,
            lifecycle_trace_message("first-frame notify window=HWND(0x1a2b) result=Ok(())"));
}

TEST_F(NotifyFirstFrame, StarterThatStoppedListeningMeansTheStartWasCancelled) {
  { auto dropped = std::move(channel.second); }
  // With the receiver gone the send fails, and that failure is returned as a cancelled start. The
  // waiting flag stays set because nobody was told.
  EXPECT_EQ(notify_first_frame(state, clock.now()),
            std::unexpected(std::string("mapping start was cancelled")));
  EXPECT_TRUE(state.still_waiting);
  EXPECT_EQ(capture.records("renderer", "lifecycle").back().message,
            lifecycle_trace_message(
                "first-frame notify window=HWND(0x1a2b) result=Err(SendError { .. })"));
}

TEST_F(NotifyFirstFrame, FrameCountSaturates) {
  // With the flag cleared no notice is due, so the call goes straight to counting. The count is at
  // its maximum and must stay there, since adding one would wrap it to 0.
  state.still_waiting = false;
  state.presented_frames = std::numeric_limits<std::uint32_t>::max();
  ASSERT_TRUE(notify_first_frame(state, clock.now()).has_value());
  EXPECT_EQ(state.presented_frames, std::numeric_limits<std::uint32_t>::max());
}

}  // namespace
}  // namespace vorn::renderer_host
