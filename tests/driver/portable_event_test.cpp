/*
 * Checks waiting on two events at once, where wait_for_either returns 0 for its first argument and
 * 1 for its second. The cases cover what a wait leaves behind for manual and automatic reset,
 * which event wins when both are set, and whether a set reaches a thread that waits on that pair.
 */
#include "driver/portable_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vorn::driver {
namespace {

struct ResetCase {
  const char* name;
  bool manual_reset;
  bool still_set_after_wait;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class EventReset : public testing::TestWithParam<ResetCase> {};

TEST_P(EventReset, AWaitOnASetEventReturnsAtOnce) {
  PortableEvent idle(GetParam().manual_reset);
  PortableEvent set(GetParam().manual_reset);
  set.set();
  EXPECT_EQ(PortableEvent::wait_for_either(idle, set), 1);
  // A manual event stays set after the wait, while an automatic one is used up by it.
  EXPECT_EQ(set.is_signalled(), GetParam().still_set_after_wait);
  EXPECT_FALSE(idle.is_signalled());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventReset,
                         testing::Values(ResetCase{"manual", true, true},
                                         ResetCase{"automatic", false, false}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(PortableEvent, TheFirstOfTwoSetEventsIsNamed) {
  PortableEvent first(true);
  PortableEvent second(true);
  first.set();
  second.set();
  EXPECT_EQ(PortableEvent::wait_for_either(first, second), 0);
}

// Each thread waits on its own pair; setting one thread's events in turn wakes that thread with
// the event it was given, while the others keep waiting.
TEST(PortableEvent, ASetWakesTheWaiterOfThatEvent) {
  constexpr int kWaiters = 8;
  struct Pair {
    PortableEvent frame{false};
    PortableEvent stop{true};
    // Stays at -1 until the wait returns, which tells a waiting thread from one that got index 0.
    std::atomic<int> result = -1;
  };
  // The vector gets its full size at once, because the atomic makes a pair immovable and the
  // threads keep references to the elements.
  std::vector<Pair> pairs(kWaiters);
  std::vector<std::thread> threads;
  for (Pair& pair : pairs)
    threads.emplace_back(
        [&pair] { pair.result = PortableEvent::wait_for_either(pair.frame, pair.stop); });
  for (int i = 0; i < kWaiters; ++i) {
    if (i % 2 == 0)
      pairs[i].frame.set();
    else
      pairs[i].stop.set();
    // Joining first guarantees that the result has been stored. Even waiters got their frame
    // event, index 0, and odd ones their stop event, index 1.
    threads[i].join();
    EXPECT_EQ(pairs[i].result, i % 2) << "waiter " << i;
    for (int later = i + 1; later < kWaiters; ++later) EXPECT_EQ(pairs[later].result, -1);
  }
}

}  // namespace
}  // namespace vorn::driver
