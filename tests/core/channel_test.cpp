/*
 * Checks delivery order, timeouts, closing from either end and waking a waiting thread on the
 * channel, with a manual clock where time has to pass without real waiting.
 */
#include "core/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/manual_clock.h"

namespace vorn::core {
namespace {

TEST(Channel, DeliversInOrderAndTimesOutOnTheClock) {
  test::ManualClock clock;
  auto [sender, receiver] = make_channel<int>();
  Sender<int> second = sender;
  ASSERT_TRUE(sender.send(1).has_value());
  ASSERT_TRUE(second.send(2).has_value());
  const TimePoint deadline = clock.now() + std::chrono::seconds(10);
  EXPECT_EQ(receiver.receive_until(clock, deadline), 1);
  EXPECT_EQ(receiver.receive_until(clock, deadline), 2);
  // A sender is still alive, so the empty queue means a timeout, not a disconnect, and the wait
  // moves the manual clock to the deadline.
  EXPECT_EQ(receiver.receive_until(clock, deadline), std::unexpected(ReceiveError::Timeout));
  EXPECT_EQ(clock.now(), deadline);
}

TEST(Channel, ReportsDisconnectedOnceEverySenderIsGoneAndTheQueueIsEmpty) {
  test::ManualClock clock;
  auto [sender, receiver] = make_channel<std::string>();
  {
    Sender<std::string> copy = sender;
    ASSERT_TRUE(copy.send("last words").has_value());
  }
  { Sender<std::string> dropped = std::move(sender); }
  const TimePoint deadline = clock.now() + std::chrono::seconds(1);
  EXPECT_EQ(receiver.receive_until(clock, deadline), "last words");
  EXPECT_EQ(receiver.try_receive(), std::unexpected(ReceiveError::Disconnected));
}

TEST(Channel, SendHandsTheValueBackOnceTheReceiverIsGone) {
  auto [sender, receiver] = make_channel<std::string>();
  { Receiver<std::string> dropped = std::move(receiver); }
  // The value comes back as the error, so the caller still owns what could not be delivered.
  EXPECT_EQ(sender.send("unsent"), std::unexpected(std::string("unsent")));
}

TEST(Channel, WakesAReceiverWaitingOnAnotherThread) {
  auto [sender, receiver] = make_channel<int>();
  std::thread producer([s = sender] { (void)s.send(7); });
  // A real clock, since the other thread needs real time; the ten seconds only limit how long a
  // failing test hangs.
  const TimePoint deadline = steady_clock().now() + std::chrono::seconds(10);
  EXPECT_EQ(receiver.receive_until(steady_clock(), deadline), 7);
  producer.join();
}

}  // namespace
}  // namespace vorn::core
