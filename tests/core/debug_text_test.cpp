/*
 * Checks the helpers that turn values into one-line debug text. Simple formatters handle strings,
 * flags, numbers and rectangles, while the optional, wrapper and record forms build on text or
 * formatters given to them. The expected strings are exact, so a change in spacing, escaping or
 * number form fails here.
 */
#include "core/debug_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn::core {
namespace {

// Both views point at string literals, which outlive the generated cases.
struct QuoteCase {
  std::string_view text;
  std::string_view quoted;
};

// Names the case in test listings by its text.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << core::debug_quote(c.text); }

class DebugQuote : public testing::TestWithParam<QuoteCase> {};

TEST_P(DebugQuote, EscapesWhatWouldBreakTheLine) {
  EXPECT_EQ(debug_quote(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DebugQuote,
    testing::Values(QuoteCase{"", R"("")"}, QuoteCase{"plain text", R"("plain text")"},
                    QuoteCase{R"(C:\Users\a "b")", R"("C:\\Users\\a \"b\"")"},
                    QuoteCase{"one\ntwo\r\tthree", R"("one\ntwo\r\tthree")"},
                    QuoteCase{std::string_view("\x00\x1b\x7f", 3), R"("\u{0}\u{1b}\u{7f}")"},
                    QuoteCase{"\xc2\x85 next line", R"("\u{85} next line")"},
                    QuoteCase{"Couldn\xe2\x80\x99t \xf0\x9f\x96\xa5",
                              "\"Couldn\xe2\x80\x99t \xf0\x9f\x96\xa5\""}));

TEST(DebugValues, OptionalsFlagsAndWrappers) {
  EXPECT_EQ(debug_optional(std::nullopt), "None");
  EXPECT_EQ(debug_optional(7), "Some(7)");
  EXPECT_EQ(debug_bool(true), "true");
  EXPECT_EQ(debug_bool(false), "false");
  // The wrapper adds only the name and parentheses; the inner text must be quoted already.
  EXPECT_EQ(debug_wrapper("ConfigError", debug_quote("bad \"id\"")),
            R"(ConfigError("bad \"id\""))");
}

struct FloatCase {
  double value;
  std::string_view text;
};

void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.text; }

class DebugFloat : public testing::TestWithParam<FloatCase> {};

TEST_P(DebugFloat, PrintsShortestDigitsWithAFraction) {
  // Comparing text rather than numbers lets the NaN case pass, as NaN never equals itself, and
  // tells -0.0 from 0.0.
  EXPECT_EQ(debug_float(GetParam().value), GetParam().text);
}

// The cases sit on both sides of the switch to exponent form: 1e15 and 0.0001 are written out,
// 1e16 and 0.000015 are not.
INSTANTIATE_TEST_SUITE_P(Values, DebugFloat,
                         testing::Values(FloatCase{600.0, "600.0"}, FloatCase{597.7, "597.7"},
                                         FloatCase{0.1, "0.1"}, FloatCase{-2.5, "-2.5"},
                                         FloatCase{0.0, "0.0"}, FloatCase{-0.0, "-0.0"},
                                         FloatCase{1e15, "1000000000000000.0"},
                                         FloatCase{1e16, "1e16"}, FloatCase{1.25e20, "1.25e20"},
                                         FloatCase{0.0001, "0.0001"}, FloatCase{0.000015, "1.5e-5"},
                                         FloatCase{59.94005994005994, "59.94005994005994"},
                                         FloatCase{std::nan(""), "NaN"},
                                         FloatCase{-HUGE_VAL, "-inf"}));

// The second argument formats a present value only, so an empty optional prints a bare None
// without quotes.
TEST(DebugValues, OptionalsOfAnyValueAndRectangles) {
  EXPECT_EQ(debug_optional(std::optional<std::string>{}, debug_quote), "None");
  EXPECT_EQ(debug_optional(std::optional<std::string>{"a\\b"}, debug_quote), R"(Some("a\\b"))");
  EXPECT_EQ(debug_optional(std::optional<double>{336.0}, debug_float), "Some(336.0)");
  EXPECT_EQ(debug_rect(-1920, 0, 0, 1080), "RECT { left: -1920, top: 0, right: 0, bottom: 1080 }");
}

// Field values arrive already formatted, so each caller chooses the quoting, and finish() closes
// the brace.
TEST(DebugRecordForm, ListsFieldsInOrderInsideBraces) {
  const std::string text = DebugRecord("MappingError")
                               .field("stage", debug_quote("mode"))
                               .field("group_id", debug_optional(3))
                               .field("message", debug_quote("x"))
                               .field("cleanup_incomplete", debug_bool(false))
                               .field("retryable", debug_bool(true))
                               .finish();
  EXPECT_EQ(
      text,
      R"(MappingError { stage: "mode", group_id: Some(3), message: "x", cleanup_incomplete: false, retryable: true })");
}

}  // namespace
}  // namespace vorn::core
