#include "core/debug_text.h"

#include <gtest/gtest.h>

namespace vorn::core {
namespace {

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
  EXPECT_EQ(debug_wrapper("ConfigError", debug_quote("bad \"id\"")),
            R"(ConfigError("bad \"id\""))");
}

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
