#include "ui/manual_ui_timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vorn::ui {
namespace {

using namespace std::chrono_literals;

// The UI issues' notice expiry and pending indicator run on this: a task runs once its deadline
// is reached, in deadline order, and a timer a task starts runs in the same advance when due.
TEST(ManualUiTimersTest, AdvancingRunsTheDueTasksInDeadlineOrder) {
  vorn::test::ManualClock clock;
  ManualUiTimers timers(clock);
  std::vector<int> ran;
  timers.start_single_shot(12s, [&] { ran.push_back(3); });
  timers.start_single_shot(800ms, [&] {
    ran.push_back(1);
    timers.start_single_shot(100ms, [&] { ran.push_back(2); });
  });
  timers.advance(799ms);
  EXPECT_TRUE(ran.empty());
  timers.advance(1s);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  timers.advance(10200ms);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  timers.advance(1ms);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(timers.pending(), 0u);
}

}  // namespace
}  // namespace vorn::ui
