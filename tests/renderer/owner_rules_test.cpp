/*
 * Checks two rules of the mirror window without starting an owner thread: the target's refresh
 * rate in whole millihertz and the class name for each new window. Names come from a counter
 * shared across the process, so two successive ones are compared instead of expecting a fixed
 * number.
 */
#include <gtest/gtest.h>

#include "platform/process_info.h"
#include "renderer/mirror_window.h"

namespace vorn::renderer {
namespace {

struct RefreshCase {
  std::uint32_t numerator;
  std::uint32_t denominator;
  std::uint32_t millihz;
};

class RefreshMillihz : public testing::TestWithParam<RefreshCase> {};

TEST_P(RefreshMillihz, IsTheTargetRateInIntegerArithmeticOr60HzWhenUnknown) {
  display::Display target;
  target.refresh_numerator = GetParam().numerator;
  target.refresh_denominator = GetParam().denominator;
  EXPECT_EQ(refresh_millihz(target), GetParam().millihz);
}

// 120000/1001 Hz is 119880.1 millihertz and comes out as 119880. A zero on either side of the
// fraction gives 60000.
INSTANTIATE_TEST_SUITE_P(Rates, RefreshMillihz,
                         testing::Values(RefreshCase{60, 1, 60000}, RefreshCase{59951, 1000, 59951},
                                         RefreshCase{120000, 1001, 119880},
                                         // The product exceeds 32 bits.
                                         RefreshCase{148500000, 2475000, 60000},
                                         RefreshCase{60, 0, 60000}, RefreshCase{0, 1, 60000}));

TEST(MirrorClassName, CarriesTheProcessIdAndCountsUpAcrossWindows) {
  const std::string prefix =
      "VORNMirrorWindow-" + std::to_string(platform::current_process_id()) + "-";
  const std::string first = next_mirror_class_name();
  const std::string second = next_mirror_class_name();
  ASSERT_TRUE(first.starts_with(prefix));
  ASSERT_TRUE(second.starts_with(prefix));
  EXPECT_EQ(std::stoull(second.substr(prefix.size())),
            std::stoull(first.substr(prefix.size())) + 1);
}

}  // namespace
}  // namespace vorn::renderer
