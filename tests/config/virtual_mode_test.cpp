/*
 * Checks the limits of a virtual mode and the conversion from a rate in millihertz to a mode. Each
 * table row runs through validate_virtual_mode and names the one message expected, so the order of
 * the checks is tested along with the limits. The conversion tests show that its errors include
 * those of the same check.
 */
#include "config/virtual_mode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace vorn::config {
namespace {

struct ModeCase {
  VirtualMode mode;
  std::string_view message;  // empty: valid
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.mode.width << "x" << c.mode.height << "@" << c.mode.refresh_numerator << "/"
      << c.mode.refresh_denominator;
}

class ValidateVirtualMode : public ::testing::TestWithParam<ModeCase> {};

// An empty message means the mode must be accepted. The error is streamed only when that
// expectation fails, so it is not read from a good result.
TEST_P(ValidateVirtualMode, AcceptsOrNamesTheFirstFault) {
  const ModeCase& c = GetParam();
  auto result = validate_virtual_mode(c.mode);
  if (c.message.empty())
    EXPECT_TRUE(result.has_value()) << result.error();
  else
    EXPECT_EQ(result.error(), c.message);
}

// {10, 0, 0, 0} breaks the size and the refresh rules at once and must give the size message, so
// dimensions are checked first.
INSTANTIATE_TEST_SUITE_P(
    Limits, ValidateVirtualMode,
    ::testing::Values(
        ModeCase{{1, 1, 1, 1}, ""}, ModeCase{{16384, 16384, 1000, 1}, ""},
        ModeCase{{3840, 2160, 2997, 50}, ""},
        // The 1000 Hz product is taken in 64 bits: in 32 bits 1000 x 4294968 wraps to 704.
        ModeCase{{10, 10, 4294967295u, 4294968u}, ""},
        ModeCase{{10, 10, 4294967295u, 4294967u}, "virtual refresh must not exceed 1000 Hz"},
        ModeCase{{16385, 10, 60, 1}, "virtual dimensions must be between 1 and 16384"},
        ModeCase{{10, 0, 0, 0}, "virtual dimensions must be between 1 and 16384"},
        ModeCase{{10, 10, 0, 1}, "virtual refresh numerator and denominator must be non-zero"},
        ModeCase{{10, 10, 60, 0}, "virtual refresh numerator and denominator must be non-zero"},
        ModeCase{{10, 10, 1, 2}, "virtual refresh must be at least 1 Hz"},
        ModeCase{{10, 10, 1001, 1}, "virtual refresh must not exceed 1000 Hz"}));

// The fraction starts as millihertz over 1000: 59940/1000 divides by 20 to 2997/50, while 59951
// shares no factor with 1000 and stays whole.
TEST(VirtualModeFromMillihz, ReducesTheRateToItsSmallestFraction) {
  EXPECT_EQ(virtual_mode_from_millihz(3840, 2160, 59940), (VirtualMode{3840, 2160, 2997, 50}));
  EXPECT_EQ(virtual_mode_from_millihz(3840, 2160, 60000), (VirtualMode{3840, 2160, 60, 1}));
  EXPECT_EQ(virtual_mode_from_millihz(800, 600, 59951), (VirtualMode{800, 600, 59951, 1000}));
}

// 999 mHz is not zero, so it gets past the first refusal and fails as 999/1000, just under 1 Hz.
TEST(VirtualModeFromMillihz, RefusesZeroAndPassesOnTheModeCheck) {
  EXPECT_EQ(virtual_mode_from_millihz(3840, 2160, 0).error(), "virtual refresh must be non-zero");
  EXPECT_EQ(virtual_mode_from_millihz(3840, 2160, 999).error(),
            "virtual refresh must be at least 1 Hz");
  EXPECT_EQ(virtual_mode_from_millihz(0, 2160, 60000).error(),
            "virtual dimensions must be between 1 and 16384");
}

}  // namespace
}  // namespace vorn::config
