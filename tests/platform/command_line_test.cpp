#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace vorn::platform {
namespace {

struct QuoteCase {
  const char* argument;
  const char* quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.argument; }

class QuoteWindowsArgument : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteWindowsArgument, ReadsBackAsOneArgument) {
  EXPECT_EQ(quote_windows_argument(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, QuoteWindowsArgument,
    testing::Values(QuoteCase{R"(C:\Users\x\AppData\Local\VORN\logs)",
                              R"(C:\Users\x\AppData\Local\VORN\logs)"},
                    QuoteCase{R"(C:\Users\Jane Doe\logs)", R"("C:\Users\Jane Doe\logs")"},
                    QuoteCase{R"(C:\with space\)", R"("C:\with space\\")"},
                    QuoteCase{R"(say "hi")", R"("say \"hi\"")"},
                    QuoteCase{R"(a\"b)", R"("a\\\"b")"}, QuoteCase{"", R"("")"}));

}  // namespace
}  // namespace vorn::platform
