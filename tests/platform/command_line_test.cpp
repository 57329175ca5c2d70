/*
 * Checks two ways of quoting an argument for a Windows command line: one adds quotes only when
 * needed, the other in every case.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace vorn::platform {
namespace {

// Holds the raw argument and its two expected forms, in the order the test compares them.
struct QuoteCase {
  const char* argument;
  const char* quoted;
  const char* always_quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.argument; }

class QuoteWindowsArgument : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteWindowsArgument, ReadsBackAsOneArgument) {
  EXPECT_EQ(quote_windows_argument(GetParam().argument), GetParam().quoted);
  EXPECT_EQ(quoted_windows_argument(GetParam().argument), GetParam().always_quoted);
}

// Spaces, quotes and an empty argument need quoting; a comma does not. A backslash at the end is
// doubled inside quotes, or it would escape the closing one. Before an inner quote, one backslash
// becomes three: two for itself and one for the quote.
INSTANTIATE_TEST_SUITE_P(
    Arguments, QuoteWindowsArgument,
    testing::Values(QuoteCase{R"(C:\Users\x\AppData\Local\VORN\logs)",
                              R"(C:\Users\x\AppData\Local\VORN\logs)",
                              R"("C:\Users\x\AppData\Local\VORN\logs")"},
                    QuoteCase{R"(C:\Users\Jane Doe\logs)", R"("C:\Users\Jane Doe\logs")",
                              R"("C:\Users\Jane Doe\logs")"},
                    QuoteCase{R"(C:\a,b\logs)", R"(C:\a,b\logs)", R"("C:\a,b\logs")"},
                    QuoteCase{R"(C:\with space\)", R"("C:\with space\\")", R"("C:\with space\\")"},
                    QuoteCase{R"(C:\)", R"(C:\)", R"("C:\\")"},
                    QuoteCase{R"(say "hi")", R"("say \"hi\"")", R"("say \"hi\"")"},
                    QuoteCase{R"(a\"b)", R"("a\\\"b")", R"("a\\\"b")"},
                    QuoteCase{"", R"("")", R"("")"}));

}  // namespace
}  // namespace vorn::platform
