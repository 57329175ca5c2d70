/*
 * Checks the limits on a virtual display mode and the conversion of a millihertz rate into one.
 * Both functions report failure as text, so the tests compare either the resulting mode or that
 * exact text. The limits run as a table in which an empty text marks a valid mode.
 */
#include "virtual_display/virtual_mode.h"

#include <gtest/gtest.h>

namespace vorn::virtual_display {
namespace {

// Success maps to the empty string, so comparing with an expected error also fails when the call
// unexpectedly succeeds.
template <class Result>
std::string message(const Result& result) {
  return result ? std::string() : result.error();
}

struct ModeCase {
  VirtualMode mode;
  std::string_view message;  // empty: valid
};

void PrintTo(const ModeCase& c, std::ostream* out) {
  *out << c.mode.width << "x" << c.mode.height << "@" << c.mode.refresh_numerator << "/"
       << c.mode.refresh_denominator;
}

class ValidateVirtualMode : public testing::TestWithParam<ModeCase> {};

TEST_P(ValidateVirtualMode, AcceptsOrNamesTheFirstFault) {
  const auto& c = GetParam();
  const auto result = validate_virtual_mode(c.mode);
  if (c.message.empty())
    EXPECT_TRUE(result.has_value()) << result.error();
  else
    EXPECT_EQ(message(result), c.message);
}

// The last two rows sit on the upper limit: 4000000000/4000000 is exactly 1000 Hz and passes,
// while one more in the numerator must fail, so a quotient rounded down would not do.
INSTANTIATE_TEST_SUITE_P(
    Limits, ValidateVirtualMode,
    testing::Values(
        ModeCase{{1, 1, 1, 1}, ""}, ModeCase{{16384, 16384, 1000, 1}, ""},
        ModeCase{{16385, 10, 60, 1}, "virtual dimensions must be between 1 and 16384"},
        ModeCase{{10, 0, 60, 1}, "virtual dimensions must be between 1 and 16384"},
        // The dimension check comes before the refresh checks.
        ModeCase{{0, 10, 0, 0}, "virtual dimensions must be between 1 and 16384"},
        ModeCase{{10, 10, 0, 1}, "virtual refresh numerator and denominator must be non-zero"},
        ModeCase{{10, 10, 60, 0}, "virtual refresh numerator and denominator must be non-zero"},
        ModeCase{{10, 10, 1, 2}, "virtual refresh must be at least 1 Hz"},
        ModeCase{{10, 10, 1001, 1}, "virtual refresh must not exceed 1000 Hz"},
        // 1000 × denominator is computed without overflow.
        ModeCase{{10, 10, 4000000000u, 4000000}, ""},
        ModeCase{{10, 10, 4000000001u, 4000000}, "virtual refresh must not exceed 1000 Hz"}));

TEST(VirtualModeFromMillihz, ReducesTheRateToTheSmallestFraction) {
  // 59940/1000 divides by 20 to give 2997/50; 59951 shares no factor with 1000, so its denominator
  // stays 1000.
  EXPECT_EQ(virtual_mode_from_millihz(1920, 1080, 59940), (VirtualMode{1920, 1080, 2997, 50}));
  EXPECT_EQ(virtual_mode_from_millihz(1920, 1080, 60000), (VirtualMode{1920, 1080, 60, 1}));
  EXPECT_EQ(virtual_mode_from_millihz(800, 600, 59951), (VirtualMode{800, 600, 59951, 1000}));
  EXPECT_EQ(message(virtual_mode_from_millihz(800, 600, 0)), "virtual refresh must be non-zero");
  // 999/1000 Hz falls just under the lower limit.
  EXPECT_EQ(message(virtual_mode_from_millihz(800, 600, 999)),
            "virtual refresh must be at least 1 Hz");
  EXPECT_EQ(message(virtual_mode_from_millihz(0, 600, 60000)),
            "virtual dimensions must be between 1 and 16384");
}

}  // namespace
}  // namespace vorn::virtual_display
