#include "cli/mapping_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "support/manual_clock.h"

namespace vorn::cli {
namespace {

// A hold is slept in steps, and the steps add up to the whole value, a remainder included.
TEST(HoldFor, SleepsTheWholeValue) {
  constexpr std::uint64_t kDay = 24 * 60 * 60 * 1000;
  for (const std::uint64_t ms :
       {std::uint64_t{0}, std::uint64_t{1}, kDay, kDay + 1, 100 * kDay + 7}) {
    test::ManualClock clock;
    const auto start = clock.now();
    hold_for(clock, ms);
    EXPECT_EQ(clock.elapsed_since(start), std::chrono::milliseconds(ms)) << ms;
  }
}

}  // namespace
}  // namespace vorn::cli
