/*
 * Checks parse_u64 from both sides: a table of refused texts, each compared with the display and
 * debug forms of its error, and a few accepted decimals up to the largest 64-bit value.
 */
#include "core/parse_int.h"

#include <gtest/gtest.h>

#include "core/debug_text.h"

namespace vorn::core {
namespace {

struct FailCase {
  std::string_view text;
  std::string_view display;
  std::string_view debug;
};

// Names the case in test listings by its text.
void PrintTo(const FailCase& c, std::ostream* os) { *os << core::debug_quote(c.text); }

class ParseU64Failure : public testing::TestWithParam<FailCase> {};

TEST_P(ParseU64Failure, NamesTheKind) {
  auto r = parse_u64(GetParam().text);
  // Stops the test on a value, because error() may be read only when there is none.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_display(), GetParam().display);
  EXPECT_EQ(r.error().to_debug(), GetParam().debug);
}

// The last text has two faults. Its twentieth nine already passes 2^64 - 1 before the x is
// reached, so overflow is the kind reported.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseU64Failure,
    testing::Values(
        FailCase{"", "cannot parse integer from empty string", "ParseIntError { kind: Empty }"},
        FailCase{"+", "invalid digit found in string", "ParseIntError { kind: InvalidDigit }"},
        FailCase{"-1", "invalid digit found in string", "ParseIntError { kind: InvalidDigit }"},
        FailCase{"1.5", "invalid digit found in string", "ParseIntError { kind: InvalidDigit }"},
        FailCase{" 1", "invalid digit found in string", "ParseIntError { kind: InvalidDigit }"},
        FailCase{"18446744073709551616", "number too large to fit in target type",
                 "ParseIntError { kind: PosOverflow }"},
        FailCase{"99999999999999999999x", "number too large to fit in target type",
                 "ParseIntError { kind: PosOverflow }"}));

TEST(ParseU64, ReadsDecimalNumbersUpToTheLimit) {
  EXPECT_EQ(parse_u64("0").value(), 0u);
  EXPECT_EQ(parse_u64("+500").value(), 500u);
  EXPECT_EQ(parse_u64("007").value(), 7u);
  // This is 2^64 - 1, one below the first overflowing text in the failure table.
  EXPECT_EQ(parse_u64("18446744073709551615").value(), 18446744073709551615u);
}

}  // namespace
}  // namespace vorn::core
