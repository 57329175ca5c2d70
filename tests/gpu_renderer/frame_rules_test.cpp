/*
 * Pins down the frame loop's timing, path and copy-mode rules through plain function calls,
 * without a clock or graphics object. The timing functions take the current time as an argument,
 * so tests pick instants around kT0 and can check one nanosecond either side of a deadline. The
 * interval from frame_interval feeds both acquire_wait_ms, which says how long to block, and
 * static_refresh_due, which says whether a repeat is due. Path and copy-mode rules are checked as
 * tables of inputs and expected results.
 */
#include "gpu_renderer/frame_rules.h"

#include <gtest/gtest.h>

#include "support/case_text.h"

namespace vorn::gpu_renderer {
namespace {

using namespace std::chrono_literals;

// An hour past the clock's epoch, so subtracting a case's elapsed time still gives a positive time
// point.
const core::TimePoint kT0 = core::TimePoint{} + 1h;

TEST(FrameInterval, IsAThousandSecondsOverTheRateWithZeroAsOneMillihertz) {
  EXPECT_EQ(frame_interval(60000), 16'666'666ns);
  // 10^12 / 59951 is about 16,680,288.9 ns, so the fraction is cut off, not rounded.
  EXPECT_EQ(frame_interval(59951), 16'680'288ns);
  // Zero counts as one millihertz, which avoids dividing by zero and gives the longest interval,
  // 1000 s.
  EXPECT_EQ(frame_interval(0), 1000s);
  EXPECT_EQ(frame_interval(1), 1000s);
}

struct WaitCase {
  const char* name;
  bool static_refresh;
  std::optional<core::Duration> since_present;  // none: nothing presented yet
  std::uint32_t expected_ms;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class AcquireWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(AcquireWait, FollowsTheStaticRefreshDeadline) {
  const WaitCase& c = GetParam();
  std::optional<core::TimePoint> last;
  // Puts the last present the given time before kT0, which is passed as now. Without a value, last
  // stays empty.
  if (c.since_present) last = kT0 - *c.since_present;
  EXPECT_EQ(acquire_wait_ms(c.static_refresh, last, frame_interval(60000), kT0), c.expected_ms);
}

// Time left is rounded up to whole milliseconds: 10 ms after a present 6.67 ms remain, giving 7,
// and a remainder of 666 ns gives 1. Rounding down would wake the loop before the deadline. Once
// the deadline is reached the wait is 0.
INSTANTIATE_TEST_SUITE_P(Cases, AcquireWait,
                         ::testing::Values(WaitCase{"plain", false, 1ms, 50},
                                           WaitCase{"static_before_present", true, {}, 50},
                                           WaitCase{"static_just_presented", true, 0ms, 17},
                                           WaitCase{"static_rounds_up", true, 10ms, 7},
                                           WaitCase{"static_exactly_due", true, 16'666'666ns, 0},
                                           WaitCase{"static_overdue", true, 40ms, 0},
                                           WaitCase{"static_fraction_left", true, 16'666'000ns, 1}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(AcquireWait, IsCappedAt50MillisecondsForLongIntervals) {
  // 999 s remain until the deadline, but the wait is still cut to 50 ms.
  EXPECT_EQ(acquire_wait_ms(true, kT0, frame_interval(0), kT0 + 1s), 50u);
}

TEST(StaticRefreshDue, IsDueOnlyWithTheOptionAPresentNoStopAndTheIntervalPassed) {
  const auto interval = frame_interval(60000);
  const auto due = kT0 + interval;
  EXPECT_TRUE(static_refresh_due(true, kT0, false, interval, due));
  // One nanosecond early is not due, while the exact deadline above is. The checks after this one
  // each change a single condition at that deadline.
  EXPECT_FALSE(static_refresh_due(true, kT0, false, interval, due - 1ns));
  EXPECT_FALSE(static_refresh_due(false, kT0, false, interval, due));
  EXPECT_FALSE(static_refresh_due(true, std::nullopt, false, interval, due));
  EXPECT_FALSE(static_refresh_due(true, kT0, true, interval, due));
}

TEST(AdvanceOnGrid, MovesByWholeIntervalsNotPastNow) {
  EXPECT_EQ(advance_on_grid(kT0, 10ms, kT0 + 9ms), kT0);
  EXPECT_EQ(advance_on_grid(kT0, 10ms, kT0 + 10ms), kT0 + 10ms);
  // 37 ms hold three whole 10 ms intervals, so the result is 30 ms and the other 7 ms count
  // towards the next one. Moving to now instead would shift every later deadline.
  EXPECT_EQ(advance_on_grid(kT0, 10ms, kT0 + 37ms), kT0 + 30ms);
}

TEST(FrameRate, WaitsForAWholeSecondThenRounds) {
  // An empty result means the measuring time is still too short, whatever the count.
  EXPECT_EQ(frame_rate(60, kT0, kT0 + 999ms), std::nullopt);
  EXPECT_EQ(frame_rate(60, kT0, kT0 + 1s), 60u);
  EXPECT_EQ(frame_rate(121, kT0, kT0 + 2s), 61u);  // 60.5 rounds away from zero
  // 89 frames in 1.5 s are 59.33 per second, rounded to 59.
  EXPECT_EQ(frame_rate(89, kT0, kT0 + 1500ms), 59u);
  // No frames over a long enough time is a real rate of 0, not an empty result.
  EXPECT_EQ(frame_rate(0, kT0, kT0 + 5s), 0u);
}

struct PathCase {
  const char* name;
  bool high_performance;
  bool copy_whole;
  TextureDesc texture;
  FramePath expected;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PathChoice : public ::testing::TestWithParam<PathCase> {};

// The target is 1920x1080 in every case. Identity copy is tried first, then the direct view, and
// the source copy takes whatever remains.
TEST_P(PathChoice, TakesTheFirstPathThatApplies) {
  const PathCase& c = GetParam();
  EXPECT_EQ(choose_frame_path(c.high_performance, c.copy_whole, c.texture, Size{1920, 1080}),
            c.expected);
}

constexpr TextureDesc kSameSize{.width = 1920, .height = 1080};
constexpr TextureDesc kReadable{.width = 3840, .height = 2160, .bind_flags = kBindShaderResource};
constexpr TextureDesc kReadableSameSize{
    .width = 1920, .height = 1080, .bind_flags = kBindShaderResource};
// Matches the target size, but the second mip level rules out an identity copy, so it falls
// through to the direct view.
constexpr TextureDesc kTwoMips{
    .width = 1920, .height = 1080, .mip_levels = 2, .bind_flags = kBindShaderResource};
// Also matches the target size, yet with four samples per pixel it is expected to take the source
// copy.
constexpr TextureDesc kMultisampled{.width = 1920, .height = 1080, .sample_count = 4};
constexpr TextureDesc kPlain{.width = 3840, .height = 2160};

// copy_whole blocks the direct view but not the identity copy, which already copies the whole
// frame. Without high performance, even a readable texture of the right size goes through the
// source copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathChoice,
    ::testing::Values(
        PathCase{"same_size", true, false, kSameSize, FramePath::IdentityCopy},
        PathCase{"same_size_copy_whole", true, true, kSameSize, FramePath::IdentityCopy},
        PathCase{"same_size_readable", true, false, kReadableSameSize, FramePath::IdentityCopy},
        PathCase{"readable", true, false, kReadable, FramePath::DirectView},
        PathCase{"readable_copy_whole", true, true, kReadable, FramePath::SourceCopy},
        PathCase{"two_mips_readable", true, false, kTwoMips, FramePath::DirectView},
        PathCase{"multisampled", true, false, kMultisampled, FramePath::SourceCopy},
        PathCase{"not_readable", true, false, kPlain, FramePath::SourceCopy},
        PathCase{"quality_same_size", false, false, kReadableSameSize, FramePath::SourceCopy}),
    [](const auto& c) { return std::string(c.param.name); });

struct CopyModeCase {
  std::optional<std::string> value;
  bool dirty;
};

// Prints a missing value as "unset", so it can be told apart from an empty string in test output.
void PrintTo(const CopyModeCase& c, std::ostream* os) {
  *os << (c.value ? test::case_text(*c.value) : "unset");
}

class CopyMode : public ::testing::TestWithParam<CopyModeCase> {};

TEST_P(CopyMode, OnlyTheWordDirtyTurnsItOn) {
  EXPECT_EQ(dirty_copy_mode(GetParam().value), GetParam().dirty);
}

// Whitespace is ignored around the word but not inside it, and extra characters or non-ASCII bytes
// make it a different word. The last literal is split because the "d" of "dirty" is a hex digit
// and would otherwise be read as part of the \xb0 escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyMode,
    ::testing::Values(CopyModeCase{std::nullopt, false}, CopyModeCase{"dirty", true},
                      CopyModeCase{"DIRTY", true}, CopyModeCase{"  Dirty\t\n", true},
                      CopyModeCase{"full", false}, CopyModeCase{"", false},
                      CopyModeCase{"   ", false}, CopyModeCase{"dirty2", false},
                      CopyModeCase{"d irty", false}, CopyModeCase{"dirty\xff", false},
                      CopyModeCase{"\xc4\xb0"
                                   "dirty",
                                   false}));

}  // namespace
}  // namespace vorn::gpu_renderer
