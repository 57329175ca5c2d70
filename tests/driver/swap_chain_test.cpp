/*
 * Tests how the driver starts, stops and replaces the thread that takes frames from a monitor's
 * swap chain. The tests call the driver's callbacks directly with a TestHost as its framework,
 * then judge by the host's log, the counters in the swap chain objects and the processor held in
 * the monitor's state. Frames and failures are handled on the driver's own thread, so their
 * effects are polled with eventually, while the effects of an unassignment or cleanup are checked
 * at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/clock.h"
#include "support/eventually.h"
#include "support/manual_clock.h"
#include "test_host.h"

namespace vorn::driver {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using testing_host::TestHost;

// The host sets the flag under this same mutex, possibly on the processor's thread, so a test must
// not read it bare.
bool deleted(IddCxSwapChain swap_chain) {
  std::lock_guard lock(swap_chain->mutex);
  return swap_chain->deleted;
}

int finished(IddCxSwapChain swap_chain) {
  std::lock_guard lock(swap_chain->mutex);
  return swap_chain->finished;
}

// A stopper waits up to 5 s for the processor thread to end. Where the thread ends on its own, time
// is the system's, so a stop never counts as stuck however slow the machine is.
class SwapChains : public testing::Test {
 protected:
  explicit SwapChains(core::Clock& clock = core::steady_clock())
      : clock_(clock), driver_{host_, clock} {}
  void SetUp() override {
    host_.driver = &driver_;
    monitor_.state.entry = {0, 1920, 1080, 60, 1};
  }
  // Also runs after tests that have already unassigned or cleaned up, so a repeated cleanup has to
  // do nothing. It ends a processor thread while the host and its swap chains still exist.
  void TearDown() override { driver_.EvtMonitorCleanup(&monitor_); }

  // The failing cases come through here too: the callback has to report success even when the swap
  // chain could not be bound.
  void assign(IddCxSwapChain swap_chain) {
    EXPECT_EQ(driver_.EvtIddCxMonitorAssignSwapChain(&monitor_, swap_chain,
                                                     &swap_chain->next_surface, {0xA100, 0}),
              kStatusSuccess);
  }
  bool logged(const std::string& entry) {
    const auto log = host_.log();
    return std::find(log.begin(), log.end(), entry) != log.end();
  }
  // An entry that was not logged gives the log's size, so a missing left-hand entry cannot pass an
  // EXPECT_LT.
  std::ptrdiff_t position(const std::string& entry) {
    const auto log = host_.log();
    return std::find(log.begin(), log.end(), entry) - log.begin();
  }

  // Declared before driver_, which is built from it and therefore destroyed first.
  TestHost host_;
  core::Clock& clock_;
  Driver driver_;
  IddCxMonitorObject monitor_;
};

// A base class rather than a member, because bases are built in the order listed: the clock has to
// exist before SwapChains passes it to the driver.
struct ManualTime {
  test::ManualClock manual_clock;
};

// A stuck thread ends only when the test releases it: time jumps past the stopper's bound.
class StuckSwapChains : protected ManualTime, public SwapChains {
 protected:
  StuckSwapChains() : SwapChains(manual_clock) {}
};

TEST_F(SwapChains, EveryFrameIsReturnedUnreadUntilTheUnassignment) {
  const auto swap_chain = host_.new_swap_chain();
  assign(swap_chain);
  ASSERT_NE(monitor_.state.processor, nullptr);
  for (int i = 0; i < 3; ++i) {
    host_.deliver_frame(swap_chain);
    ASSERT_TRUE(eventually([&] { return finished(swap_chain) == i + 1; }));
  }
  // Read without polling, so the third surface must be released before its frame is reported
  // finished.
  EXPECT_EQ(host_.surfaces_released(), 3);

  EXPECT_EQ(driver_.EvtIddCxMonitorUnassignSwapChain(&monitor_), kStatusSuccess);
  EXPECT_EQ(monitor_.state.processor, nullptr);
  EXPECT_TRUE(deleted(swap_chain));
  EXPECT_TRUE(logged("release_device 1"));
}

TEST_F(SwapChains, ASecondAssignmentStopsTheFirstProcessorBeforeTheSecondStarts) {
  const auto first = host_.new_swap_chain();
  const auto second = host_.new_swap_chain();
  assign(first);
  assign(second);
  EXPECT_TRUE(deleted(first));
  // The first number is the swap chain and the second the render device, both counted from 1. The
  // old pair has to be gone before the new one is bound.
  EXPECT_LT(position("delete_swap_chain 1"), position("set_device 2 2"));
  EXPECT_LT(position("release_device 1"), position("set_device 2 2"));
  host_.deliver_frame(second);
  EXPECT_TRUE(eventually([&] { return finished(second) == 1; }));
}

TEST_F(SwapChains, AnUnassignmentFollowedByCleanupStopsOnce) {
  const auto swap_chain = host_.new_swap_chain();
  assign(swap_chain);
  driver_.EvtIddCxMonitorUnassignSwapChain(&monitor_);
  driver_.EvtMonitorCleanup(&monitor_);
  const auto log = host_.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "release_device 1"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "delete_swap_chain 1"), 1);
}

TEST_F(SwapChains, AThreadThatEndsOnItsOwnIsFreedByTheNextStopAtOnce) {
  const auto swap_chain = host_.new_swap_chain();
  assign(swap_chain);
  host_.fail(swap_chain);
  ASSERT_TRUE(eventually([&] { return deleted(swap_chain); }));
  EXPECT_FALSE(logged("release_device 1"));  // the record waits for the next stop
  const auto before = clock_.now();
  driver_.EvtIddCxMonitorUnassignSwapChain(&monitor_);
  EXPECT_TRUE(logged("release_device 1"));
  EXPECT_LT(clock_.now() - before, 5000ms);
}

TEST_F(SwapChains, ASwapChainThatCannotBeBoundIsGivenBack) {
  const auto swap_chain = host_.new_swap_chain();
  host_.fail_render_device = true;
  assign(swap_chain);
  EXPECT_EQ(monitor_.state.processor, nullptr);
  EXPECT_TRUE(deleted(swap_chain));

  host_.fail_render_device = false;
  host_.set_device_result = static_cast<HResult>(0x887A0005);
  const auto second = host_.new_swap_chain();
  assign(second);
  EXPECT_EQ(monitor_.state.processor, nullptr);
  EXPECT_TRUE(deleted(second));
  // The first attempt failed before a device number was taken, so the device bound to swap chain 2
  // is number 1.
  EXPECT_TRUE(logged("release_device 1"));
}

TEST_F(StuckSwapChains, IsLeftBehindOnReassignmentAndFreesItselfWithoutTheSwapChain) {
  const auto stuck = host_.new_swap_chain();
  stuck->stuck = true;
  assign(stuck);
  // The thread has to be inside the acquire first, or the stop could reach it before it blocks.
  ASSERT_TRUE(eventually([&] { return host_.blocked_in_acquire(stuck); }));
  const auto before = clock_.now();
  const auto next = host_.new_swap_chain();
  assign(next);
  EXPECT_GE(manual_clock.elapsed_since(before), 5000ms);
  EXPECT_TRUE(logged("set_device 2 2"));
  EXPECT_FALSE(logged("release_device 1"));

  host_.release_stuck(stuck);
  ASSERT_TRUE(eventually([&] { return logged("release_device 1"); }));
  // The handed-off thread leaves its old swap chain alone.
  EXPECT_FALSE(deleted(stuck));
  host_.deliver_frame(next);
  EXPECT_TRUE(eventually([&] { return finished(next) == 1; }));
}

TEST_F(StuckSwapChains, RemovingTheMonitorWaitsForItsThread) {
  const auto stuck = host_.new_swap_chain();
  stuck->stuck = true;
  assign(stuck);
  ASSERT_TRUE(eventually([&] { return host_.blocked_in_acquire(stuck); }));
  // Once the removal has told the thread to end, only the release can let the removal return.
  std::atomic<bool> released{false};
  // Written by the releaser and read after the join, so it needs no atomic.
  bool stop_seen = false;
  std::thread releaser([&] {
    stop_seen = eventually([&] { return host_.newest_event_set(); });
    // Set before the release, so a cleanup that waited for the release finds it true and one that
    // returned early finds it false.
    released = true;
    host_.release_stuck(stuck);
  });
  driver_.EvtMonitorCleanup(&monitor_);
  // Read before the join, since afterwards the flag is true in either case.
  const bool returned_after_release = released.load();
  releaser.join();
  EXPECT_TRUE(stop_seen);
  EXPECT_TRUE(returned_after_release);
  EXPECT_TRUE(logged("release_device 1"));
  // Unlike a thread left behind on reassignment, this one still gives its swap chain back.
  EXPECT_TRUE(deleted(stuck));
  EXPECT_EQ(monitor_.state.processor, nullptr);
}

}  // namespace
}  // namespace vorn::driver
