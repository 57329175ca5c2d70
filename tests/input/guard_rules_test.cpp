/*
 * Pins down the guard's pure rules, which take plain values and need no system calls or fakes.
 * Most are written as tables: a row holds the inputs and the expected result, one parameterised
 * test makes the call, and the row's name labels a failure. The rules cover telling the guard's
 * own input from others', dropping events older than a placement, converting coordinates, and
 * replaying captured buttons and movement. Many rows sit directly on a limit, so a changed
 * comparison or a narrower integer type shows up at once.
 */
#include "input/guard_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace vorn::input {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// The upper 32 bits are the tag shared by guards, and the lower 32 are the random part that tells
// one guard from another.
constexpr std::uint64_t kToken = 0x564F524E'12345678;

// The first four bytes are read with the lowest first, so 78 56 34 12 becomes 0x12345678. The EE
// bytes leave no trace in the result, and a low half of all ones does not spill into the tag.
TEST(GuardToken, IsTheTagOverTheLowHalfOfTheRandomBytes) {
  EXPECT_EQ(make_guard_token({0x78, 0x56, 0x34, 0x12, 0xEE, 0xEE, 0xEE, 0xEE}), kToken);
  EXPECT_EQ(make_guard_token({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), 0x564F524E'FFFFFFFFu);
}

// own is empty when no guard runs here; tagged input then still counts as coming from another
// guard.
struct OriginCase {
  const char* name;
  bool injected;
  std::uint64_t extra;
  std::optional<std::uint64_t> own;
  InputOrigin origin;
};
void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.name; }

class Origin : public testing::TestWithParam<OriginCase> {};

// The injected flag decides first, so physical input stays physical whatever its extra value is.
// Then a full match means the own guard, and a match of the upper half alone means another one.
TEST_P(Origin, TellsWhoInjected) {
  const OriginCase& c = GetParam();
  EXPECT_EQ(classify_input(c.injected, c.extra, c.own), c.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Origin,
    testing::Values(
        OriginCase{"physical_even_with_the_token", false, kToken, kToken, InputOrigin::kPhysical},
        OriginCase{"own_token", true, kToken, kToken, InputOrigin::kOwnGuard},
        OriginCase{"another_guards_token", true, kToken + 1, kToken, InputOrigin::kOtherGuard},
        OriginCase{"tag_without_a_guard_here", true, kToken, std::nullopt,
                   InputOrigin::kOtherGuard},
        OriginCase{"extra_zero", true, 0, kToken, InputOrigin::kForeign},
        OriginCase{"random_half_without_the_tag", true, 0x12345678, kToken, InputOrigin::kForeign},
        OriginCase{"tag_in_the_low_half", true, 0x564F524E, kToken, InputOrigin::kForeign}));

// mark is the tick of the placement plus one, with 0 for no placement yet. event_time has only 32
// bits, while the other two times have 64.
struct StaleCase {
  const char* name;
  std::uint64_t mark;
  std::uint64_t now;
  std::uint32_t event_time;
  bool stale;
};
void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.name; }

class Stale : public testing::TestWithParam<StaleCase> {};

// An event is stale if it is stamped before the mark and arrives at most 1000 ms after the
// placement: with mark 10001, a stamp of 10000 is dropped and 10001 is kept. Stamps are compared
// by their wrapped 32-bit difference. For mark 0x1'0000'0006 the low half is 6, and 0xFFFFFFF0
// lies 22 ticks before it, although it is the larger number.
TEST_P(Stale, DropsOnlyEventsQueuedBeforeARecentPlacement) {
  const StaleCase& c = GetParam();
  EXPECT_EQ(is_stale_event(c.mark, c.now, c.event_time), c.stale);
}

// The placement happened at tick 10000 (mark 10001).
INSTANTIATE_TEST_SUITE_P(
    Cases, Stale,
    testing::Values(StaleCase{"never_placed", 0, 10000, 0, false},
                    StaleCase{"stamped_before_arriving_soon", 10001, 10500, 9990, true},
                    StaleCase{"stamped_at_the_placement", 10001, 10500, 10000, true},
                    StaleCase{"stamped_after", 10001, 10500, 10001, false},
                    StaleCase{"arriving_exactly_1000_ms_later", 10001, 11000, 9990, true},
                    StaleCase{"arriving_later", 10001, 11001, 9990, false},
                    StaleCase{"clock_behind_the_mark", 10001, 9000, 9990, true},
                    // The placement at tick 2^32 + 5: an event stamped 3 (wrapped) came before.
                    StaleCase{"wrapped_before", 0x1'0000'0006, 0x1'0000'0100, 3, true},
                    StaleCase{"wrapped_after", 0x1'0000'0006, 0x1'0000'0100, 6, false},
                    StaleCase{"stamped_before_the_wrap", 0x1'0000'0006, 0x1'0000'0100, 0xFFFFFFF0u,
                              true}));

// vx and vy are the origin of the virtual screen, cx and cy its size.
struct EncodeCase {
  const char* name;
  Point point;
  std::int32_t vx, vy, cx, cy;
  Point encoded;
};
void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

class Encode : public testing::TestWithParam<EncodeCase> {};

// The offset from the origin is multiplied by 65535 and divided by the size less one, so the last
// pixel maps to exactly 65535. The result is clamped to 0..65535.
TEST_P(Encode, ScalesOverTheVirtualScreen) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(encode_absolute(c.point, c.vx, c.vy, c.cx, c.cy), c.encoded);
}

// In the last row the x offset is kMax - kMin = 4294967295, which overflows 32 bits even before
// the multiplication, so the arithmetic has to be done in 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, Encode,
    testing::Values(
        EncodeCase{"origin", {0, 0}, 0, 0, 7360, 1800, {0, 0}},
        EncodeCase{"last_pixel", {7359, 1799}, 0, 0, 7360, 1800, {65535, 65535}},
        // 5440 * 65535 / 7359 = 48445.6..., 540 * 65535 / 1799 = 19671.4...
        EncodeCase{"truncates", {5440, 540}, 0, 0, 7360, 1800, {48445, 19671}},
        EncodeCase{"negative_origin", {-1920, 0}, -1920, 0, 3840, 1080, {0, 0}},
        EncodeCase{"left_of_the_screen_clamps", {-5, -5}, 0, 0, 7360, 1800, {0, 0}},
        EncodeCase{"right_of_the_screen_clamps", {9000, 5000}, 0, 0, 7360, 1800, {65535, 65535}},
        // A one-pixel screen divides by 1, not 0.
        EncodeCase{"divisor_below_one", {0, 1}, 0, 0, 1, 0, {0, 65535}},
        EncodeCase{"no_overflow_far_out", {kMax, kMin}, kMin, kMax, 2, 2, {65535, 0}}));

// The high word of hook_data carries the wheel distance or the number of the X button.
struct ReplayCase {
  const char* name;
  std::uint32_t message;
  std::uint32_t hook_data;
  std::optional<CapturedReplay> replay;
};
void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }

class Replay : public testing::TestWithParam<ReplayCase> {};

TEST_P(Replay, FollowsTheCaptureTable) {
  const ReplayCase& c = GetParam();
  EXPECT_EQ(captured_replay(c.message, c.hook_data), c.replay);
}

// The expected values are the flags, the data, the held bits to set and the held bits to clear. A
// wheel distance is signed: the high word 0xFF88 is -120 and must be sign-extended to 0xFFFFFF88,
// not passed on as 65416. The X buttons share their flags and differ only in the data, 1 or 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Replay,
    testing::Values(
        ReplayCase{"left_down", 0x201, 0, CapturedReplay{0xC002, 0, 1, 0}},
        ReplayCase{"left_up", 0x202, 0, CapturedReplay{0xC004, 0, 0, 1}},
        ReplayCase{"right_down", 0x204, 0, CapturedReplay{0xC008, 0, 2, 0}},
        ReplayCase{"right_up", 0x205, 0, CapturedReplay{0xC010, 0, 0, 2}},
        ReplayCase{"middle_down", 0x207, 0, CapturedReplay{0xC020, 0, 4, 0}},
        ReplayCase{"middle_up", 0x208, 0, CapturedReplay{0xC040, 0, 0, 4}},
        ReplayCase{"wheel_back", 0x20A, 0xFF88'0000u, CapturedReplay{0xC800, 0xFFFFFF88u, 0, 0}},
        ReplayCase{"wheel_forward", 0x20A, 0x0078'0000u, CapturedReplay{0xC800, 120, 0, 0}},
        ReplayCase{"x1_down", 0x20B, 0x0001'0000u, CapturedReplay{0xC080, 1, 8, 0}},
        ReplayCase{"x2_down", 0x20B, 0x0002'0000u, CapturedReplay{0xC080, 2, 16, 0}},
        ReplayCase{"x2_up", 0x20C, 0x0002'0000u, CapturedReplay{0xC100, 2, 0, 16}},
        ReplayCase{"hwheel_left", 0x20E, 0xFF88'0000u, CapturedReplay{0xD000, 0xFFFFFF88u, 0, 0}},
        ReplayCase{"move_is_not_replayed", 0x200, 0, std::nullopt},
        ReplayCase{"double_click_is_not_in_the_table", 0x203, 0, std::nullopt}));

// Each button has a fixed slot in the order left, right, middle, X1, X2, and a button that is not
// held leaves its slot empty. The flags equal those of the up rows in the replay table.
TEST(ReleaseButtonUps, ReleaseEveryHeldButtonInOrder) {
  const auto ups = release_button_ups(held_button::kLeft | held_button::kMiddle | held_button::kX2);
  EXPECT_EQ(ups[0], (ButtonUp{0xC004, 0}));
  EXPECT_EQ(ups[1], std::nullopt);
  EXPECT_EQ(ups[2], (ButtonUp{0xC040, 0}));
  EXPECT_EQ(ups[3], std::nullopt);
  EXPECT_EQ(ups[4], (ButtonUp{0xC100, 2}));
  const auto right_x1 = release_button_ups(held_button::kRight | held_button::kX1);
  EXPECT_EQ(right_x1[1], (ButtonUp{0xC010, 0}));
  EXPECT_EQ(right_x1[3], (ButtonUp{0xC100, 1}));
}

struct StepCase {
  const char* name;
  Point from;
  std::int32_t dx, dy, width, height;
  Point to;
};
void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class RawStep : public testing::TestWithParam<StepCase> {};

// Adds the movement to the position and clamps each axis to 0..size - 1, so 1900 + 50 on a width
// of 1920 gives 1919.
TEST_P(RawStep, StaysInsideTheTarget) {
  const StepCase& c = GetParam();
  EXPECT_EQ(step_captured_position(c.from, c.dx, c.dy, c.width, c.height), c.to);
}

// 1919 + kMax does not fit in 32 bits. A sum that wrapped would turn negative and throw the cursor
// to the opposite edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawStep,
    testing::Values(
        StepCase{"one_count_one_pixel", {960, 540}, 3, -2, 1920, 1080, {963, 538}},
        StepCase{"past_the_right_and_bottom", {1900, 1070}, 50, 50, 1920, 1080, {1919, 1079}},
        StepCase{"huge_negative_stops_at_zero", {5, 5}, kMin, kMin, 1920, 1080, {0, 0}},
        StepCase{"saturates_before_clamping", {1919, 1079}, kMax, kMax, 1920, 1080, {1919, 1079}},
        StepCase{"one_pixel_side_holds_zero", {0, 0}, 5, 5, 1, 1, {0, 0}}));

// The division rounds down, so a side of 1 gives 0, the only pixel it has.
TEST(CapturedCentre, IsHalfTheSizeWithNarrowSidesAtZero) {
  EXPECT_EQ(captured_centre(1920, 1080), (Point{960, 540}));
  EXPECT_EQ(captured_centre(1, 3), (Point{0, 1}));
}

// Only codes 1 to 3 have a text. Other values, including negative ones, give no warning.
TEST(ReleaseWarning, NamesWhyTheCaptureEnded) {
  EXPECT_EQ(release_warning(0), std::nullopt);
  EXPECT_EQ(release_warning(1),
            "input capture released because SendInput was rejected (possibly UIPI)");
  EXPECT_EQ(release_warning(2), "input capture released after foreign injected mouse input");
  EXPECT_EQ(release_warning(3), "absolute mouse/touch/pen input is not supported during capture");
  EXPECT_EQ(release_warning(4), std::nullopt);
  EXPECT_EQ(release_warning(-1), std::nullopt);
}

}  // namespace
}  // namespace vorn::input
