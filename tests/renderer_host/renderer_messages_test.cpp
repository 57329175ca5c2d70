/*
 * Pins the debug text of the messages that pass between a renderer's owner thread and its starter,
 * and of the options and thread id printed with them. Variants that carry text print it quoted and
 * escaped inside parentheses, while the others print their bare name. The comparisons are exact,
 * so a change of spacing, order or escaping fails here.
 */
#include "renderer_host/renderer_messages.h"

#include <gtest/gtest.h>

#include "core/debug_text.h"
#include "core/thread_id.h"

namespace vorn::renderer_host {
namespace {

using Result = FirstFrameResult::Kind;

struct ResultCase {
  FirstFrameResult result;
  std::string_view debug;
};

// GoogleTest finds this by argument lookup and names a failing case by its expected text instead
// of dumping the struct's bytes.
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.debug; }

class FirstFrameResultDebug : public testing::TestWithParam<ResultCase> {};

TEST_P(FirstFrameResultDebug, PrintsTheVariantWithItsQuotedText) {
  EXPECT_EQ(GetParam().result.to_debug(), GetParam().debug);
}

// The Failed case has quotes inside its text to show that they come out with a backslash. Variants
// without text are given an empty one, which must not appear in the output.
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
  // The line break in the text must come out as a backslash and an n, which keeps the output on
  // one line.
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

TEST(RenderingOptionsDebug, PrintsTheThreeSwitchesInOrder) {
  EXPECT_EQ(debug_rendering_options({}),
            "RenderingOptions { high_performance_sampling: None, full_frame_copy: false, "
            "static_refresh: false }");
  // The values differ between neighbours, so swapping full_frame_copy with either of the others
  // would show. The first switch is optional: unset prints None, set prints Some(true).
  EXPECT_EQ(debug_rendering_options({true, false, true}),
            "RenderingOptions { high_performance_sampling: Some(true), full_frame_copy: false, "
            "static_refresh: true }");
}

TEST(OwnerThreadDebug, PrintsAnOptionalThreadId) {
  const auto owner = [](std::optional<std::uint64_t> id) {
    return core::debug_optional(id, core::debug_thread_id);
  };
  EXPECT_EQ(owner(7), "Some(ThreadId(7))");
  EXPECT_EQ(owner(std::nullopt), "None");
}

}  // namespace
}  // namespace vorn::renderer_host
