/*
 * Pins the debug text of the renderer's result, exit and notice types: the variant's name,
 * followed by its message in quotes and parentheses when it carries one.
 */
#include "mapping/renderer_messages.h"

#include <gtest/gtest.h>

namespace vorn::mapping {
namespace {

using Result = FirstFrameResult::Kind;

// Pairs a value with its expected text; debug is only a view, which is fine for the literals used
// here.
struct ResultCase {
  FirstFrameResult result;
  std::string_view debug;
};

// Makes a failing case print its expected text instead of raw bytes.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.debug; }

class FirstFrameResultDebug : public testing::TestWithParam<ResultCase> {};

TEST_P(FirstFrameResultDebug, PrintsTheVariantWithItsQuotedText) {
  EXPECT_EQ(GetParam().result.to_debug(), GetParam().debug);
}

// Only Failed and Retryable show their text. Quotes inside it are escaped, so the printed form
// stays unambiguous.
INSTANTIATE_TEST_SUITE_P(Variants, FirstFrameResultDebug,
                         testing::Values(ResultCase{{Result::Ready, ""}, "Ready"},
                                         ResultCase{{Result::Failed, "capture \"lost\""},
                                                    R"(Failed("capture \"lost\""))"},
                                         ResultCase{{Result::Retryable, "access lost"},
                                                    R"(Retryable("access lost"))"},
                                         ResultCase{{Result::Cancelled, ""}, "Cancelled"},
                                         ResultCase{{Result::TimedOut, ""}, "TimedOut"},
                                         ResultCase{{Result::Disconnected, ""}, "Disconnected"}));

TEST(RendererExitDebug, PrintsTheVariantWithItsQuotedText) {
  // The line break must come out as a backslash and an n, which keeps the debug text on one line.
  EXPECT_EQ((RendererExit{RendererExit::Kind::Failed, "window\nclass"}).to_debug(),
            R"(Failed("window\nclass"))");
  EXPECT_EQ((RendererExit{RendererExit::Kind::Retryable, "device lost"}).to_debug(),
            R"(Retryable("device lost"))");
}

TEST(FirstFrameNoticeDebug, PrintsTheVariantWithItsQuotedText) {
  EXPECT_EQ(FirstFrameNotice::failed("no output").to_debug(), R"(Failed("no output"))");
  EXPECT_EQ(FirstFrameNotice::retryable("busy").to_debug(), R"(Retryable("busy"))");
  EXPECT_EQ(FirstFrameNotice::presented().to_debug(), "Presented");
}

}  // namespace
}  // namespace vorn::mapping
