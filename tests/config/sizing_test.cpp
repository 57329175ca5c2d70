/*
 * Checks the calculation of a virtual display mode that has the target's shape, sides that are
 * multiples of the alignment and at least the width the strategy asks for. compute_virtual_mode
 * gets whole requests, first for its results and then for its refusals and their order. Three
 * smaller functions are also called directly, which allows inputs such as an alignment that is no
 * power of two. Requests are built and changed as copies, so no case affects another.
 */
#include "config/sizing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string_view>

#include "geometry_fixtures.h"

namespace vorn::config {
namespace {

using testing::case_name;
using testing::diagonal_geometry;
using testing::dims_geometry;
using testing::request_of;
using testing::valid_request;

// The strategies differ in how they treat the scale, the wanted width over the target width. For
// diagonal_request() that is 3413.33 / 1920 = 1.78: kMatch keeps it, kRounded takes the nearest
// quarter, 1.75, and kInteger the nearest whole number, 2. Alignment comes after this and can only
// enlarge the result.
constexpr auto kMatch = SizingStrategy::MatchPhysicalSize;
constexpr auto kRounded = SizingStrategy::RoundedScale;
constexpr auto kInteger = SizingStrategy::IntegerScale;

struct SizeCase {
  std::string_view name;
  SizingRequest request;
  PixelSize expected;
};

// Names the case in test listings.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Works on its own copy of the request, so one builder can serve many cases.
SizingRequest with(SizingRequest request, SizingStrategy strategy, std::uint32_t alignment) {
  request.strategy = strategy;
  request.alignment = alignment;
  return request;
}

// 3840x2160 at 685.8 mm diagonal shown on 1920x1080 at 609.6 mm: 3413.33 px at physical size.
SizingRequest diagonal_request() {
  return request_of(diagonal_geometry(3840, 2160, 685.8), diagonal_geometry(1920, 1080, 609.6));
}

// 1000 px per 100 mm on a 1600 px wide target of 100 mm: a scale of exactly 0.625.
SizingRequest five_eighths_request() {
  return request_of(dims_geometry(1000, 1000, 100, 100), dims_geometry(1600, 900, 100, 56.25));
}

// 4000 px per 100 mm on the same target: a scale of exactly 2.5.
SizingRequest five_halves_request() {
  return request_of(dims_geometry(4000, 1000, 100, 100), dims_geometry(1600, 900, 100, 56.25));
}

class ComputeVirtualModeSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ComputeVirtualModeSize, GivesTheSmallestAlignedSizeOfTheTargetsShape) {
  const SizeCase& c = GetParam();
  auto mode = compute_virtual_mode(c.request);
  ASSERT_TRUE(mode.has_value()) << mode.error().message;
  EXPECT_EQ(mode->width, c.expected.width);
  EXPECT_EQ(mode->height, c.expected.height);
  // These remainders are checked apart from the expected size, so a misaligned entry in the table
  // fails as well.
  EXPECT_EQ(mode->width % c.request.alignment, 0u);
  EXPECT_EQ(mode->height % c.request.alignment, 0u);
}

// A 16:9 size is 16k x 9k, and as 9 is odd, k must be a multiple of the alignment. At alignment 8
// the step is 128 x 72: a wanted 2880 is 22.5 steps and goes up to 23, giving 2944 x 1656. At
// alignment 4 the step is 64 x 36 and 2880 is exactly 45 steps. DiagonalMatch needs 106.67 steps
// of 32 and takes 107, hence 3424 x 1926. At 256 a single step is already 4096 x 2304.
INSTANTIATE_TEST_SUITE_P(
    Strategies, ComputeVirtualModeSize,
    ::testing::Values(
        SizeCase{"SameSizeMatch", with(valid_request(), kMatch, 8), {2560, 1440}},
        SizeCase{"SameSizeRoundedAlign4", with(valid_request(), kRounded, 4), {2880, 1620}},
        SizeCase{"SameSizeRoundedAlign8", with(valid_request(), kRounded, 8), {2944, 1656}},
        SizeCase{"DiagonalMatch", with(diagonal_request(), kMatch, 2), {3424, 1926}},
        SizeCase{"DiagonalMatchAlign8", with(diagonal_request(), kMatch, 8), {3456, 1944}},
        SizeCase{"DiagonalRounded", with(diagonal_request(), kRounded, 2), {3360, 1890}},
        SizeCase{"DiagonalInteger", with(diagonal_request(), kInteger, 2), {3840, 2160}},
        // Halves go away from zero: 2.5 quarter steps become 0.75, not 0.5.
        SizeCase{"HalfQuarterRoundsUp", with(five_eighths_request(), kRounded, 1), {1200, 675}},
        // A scale of 2.5 becomes 3, not 2.
        SizeCase{"HalfIntegerRoundsUp", with(five_halves_request(), kInteger, 2), {4800, 2700}},
        SizeCase{
            "AlignmentOneTakesAnyMultiple", with(five_eighths_request(), kMatch, 1), {1008, 567}},
        SizeCase{"AlignmentLargest", with(valid_request(), kMatch, 256), {4096, 2304}}),
    case_name<SizeCase>);

TEST(ComputeVirtualMode, IntegerScaleNeverGoesBelowOne) {
  // Equal physical sizes with half the pixels give a scale of 1920 / 3840 = 0.5, yet the mode must
  // come out as large as the target itself.
  SizingRequest request = request_of(dims_geometry(1920, 1080, 597, 336),
                                     dims_geometry(3840, 2160, 597, 336), kInteger);
  auto mode = compute_virtual_mode(request);
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(mode->width, 3840u);
  EXPECT_EQ(mode->height, 2160u);
  EXPECT_EQ(mode->scale_x, 1.0);
}

TEST(ComputeVirtualMode, ReportsTheRotatedTargetSizeScalesAndRefresh) {
  SizingRequest request = valid_request();
  // A quarter turn swaps the pixel sides and the physical sides together.
  request.target.rotation = Rotation::Deg90;
  request.alignment = 2;
  request.preferred_refresh_millihz = 59940;
  auto mode = compute_virtual_mode(request);
  ASSERT_TRUE(mode.has_value());
  // 2560 px per 597 mm across the turned target's 336 mm: 1440.8 px, shape 9:16.
  EXPECT_EQ(mode->target_width, 2160u);
  EXPECT_EQ(mode->target_height, 3840u);
  // At alignment 2 the step for 9:16 is 18 x 32. 1440.8 / 18 is just over 80, so 81 steps are
  // taken: 1458 x 2592.
  EXPECT_EQ(mode->width, 1458u);
  EXPECT_EQ(mode->height, 2592u);
  // The scales are those of the aligned size, not of the wanted 1440.8 px, so both axes give
  // 0.675.
  EXPECT_EQ(mode->scale_x, 1458.0 / 2160.0);
  EXPECT_EQ(mode->scale_y, 2592.0 / 3840.0);
  EXPECT_EQ(mode->preferred_refresh_millihz, 59940u);
}

struct FaultCase {
  std::string_view name;
  // Edits a copy of valid_request(), so the fields it leaves alone cannot cause the refusal.
  std::function<void(SizingRequest&)> change;
  std::string_view message;
};

// Names the case in test listings.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ComputeVirtualModeFault : public ::testing::TestWithParam<FaultCase> {};

// Where a change breaks two rules at once, the message shows which check ran first.
TEST_P(ComputeVirtualModeFault, NamesTheFirstFailingCheck) {
  SizingRequest request = valid_request();
  GetParam().change(request);
  auto mode = compute_virtual_mode(request);
  ASSERT_FALSE(mode.has_value());
  EXPECT_EQ(mode.error().message, GetParam().message);
}

// NaN makes every ordered comparison false, so a test such as x < 10 || x > 10000 would let it
// pass. The cases that use it demand a refusal.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view kAlignment = "alignment must be a power of two between 1 and 256";
constexpr std::string_view kPixels = "display pixel dimensions must be non-zero";
constexpr std::string_view kAspect = "aspect ratio dimensions must be non-zero";
constexpr std::string_view kDiagonal = "diagonal must be finite and between 10 and 10000 mm";
constexpr std::string_view kWidth = "physical width must be finite and between 10 and 10000 mm";
constexpr std::string_view kHeight = "physical height must be finite and between 10 and 10000 mm";
// Expected when the wanted width itself is unusable, such as 0.5, 2^32 or NaN.
constexpr std::string_view kRange = "calculated dimension is outside the supported range";
// Expected when the wanted width fits in 32 bits but the aligned width or the matching height does
// not.
constexpr std::string_view kOverflow = "calculated dimension overflowed";

// Three cases break two rules and so fix the order: alignment before refresh, the target's pixels
// before the reference's aspect ratio, and that ratio before the target's diagonal. 512 is a power
// of two above the limit, while 3 is below the limit but no power of two. 9.99 and 9 mm lie just
// under the minimum of 10. WantedWidthAboveU32 packs 4000000000 px into 10 mm, so a wider target
// asks for more than 32 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Checks, ComputeVirtualModeFault,
    ::testing::Values(
        FaultCase{"AlignmentZero", [](auto& r) { r.alignment = 0; }, kAlignment},
        FaultCase{"AlignmentThree", [](auto& r) { r.alignment = 3; }, kAlignment},
        FaultCase{"Alignment512", [](auto& r) { r.alignment = 512; }, kAlignment},
        FaultCase{"AlignmentBeforeRefresh",
                  [](auto& r) {
                    r.alignment = 3;
                    r.preferred_refresh_millihz = 0;
                  },
                  kAlignment},
        FaultCase{"RefreshZero", [](auto& r) { r.preferred_refresh_millihz = 0; },
                  "preferred refresh must be non-zero when present"},
        FaultCase{"ReferencePixels", [](auto& r) { r.reference.native_pixels.height = 0; },
                  kPixels},
        // Both sides' pixels are checked before either side's physical size.
        FaultCase{"TargetPixelsBeforeReferenceAspect",
                  [](auto& r) {
                    r.reference.aspect_ratio = AspectRatio{16, 0};
                    r.target.native_pixels.width = 0;
                  },
                  kPixels},
        FaultCase{"ReferenceAspect",
                  [](auto& r) {
                    r.reference.aspect_ratio = AspectRatio{0, 9};
                  },
                  kAspect},
        FaultCase{"ReferenceAspectBeforeTargetDiagonal",
                  [](auto& r) {
                    r.reference.aspect_ratio = AspectRatio{0, 9};
                    r.target = diagonal_geometry(3840, 2160, 9.99);
                  },
                  kAspect},
        FaultCase{"DiagonalTooSmall",
                  [](auto& r) { r.reference = diagonal_geometry(2560, 1440, 9.99); }, kDiagonal},
        FaultCase{"DiagonalNotFinite",
                  [](auto& r) { r.target = diagonal_geometry(2560, 1440, kNaN); }, kDiagonal},
        FaultCase{"WidthNotFinite",
                  [](auto& r) { r.reference = dims_geometry(2560, 1440, kNaN, 336); }, kWidth},
        FaultCase{"HeightTooSmall", [](auto& r) { r.target = dims_geometry(3840, 2160, 597, 9); },
                  kHeight},
        // A turned display's height is its unrotated width.
        FaultCase{
            "RotatedHeightTooLarge",
            [](auto& r) { r.target = dims_geometry(3840, 2160, 20000, 336, Rotation::Deg270); },
            kHeight},
        FaultCase{"WantedWidthAboveU32",
                  [](auto& r) { r.reference = dims_geometry(4000000000u, 1, 10, 10); }, kRange},
        // 2 px wide on a 1:4294967295 target: the height passes 2^32.
        FaultCase{"HeightOverflows",
                  [](auto& r) {
                    // Both displays are 10 mm wide, so the wanted width is the reference's 2 px,
                    // and the height would be 2 * 4294967295 = 8589934590.
                    r.reference = dims_geometry(2, 2, 10, 10);
                    r.target = dims_geometry(1, 4294967295u, 10, 10);
                    r.alignment = 1;
                  },
                  kOverflow}),
    case_name<FaultCase>);

TEST(CheckDisplayGeometry, SplitsADiagonalByTheAspectRatioWhenSet) {
  // The pixels alone would split 500 mm into about 436 x 245. The explicit 4:3 takes precedence
  // and gives a 3-4-5 triangle: 400 x 300.
  auto with_aspect = check_display_geometry(diagonal_geometry(1920, 1080, 500, AspectRatio{4, 3}));
  ASSERT_TRUE(with_aspect.has_value());
  EXPECT_EQ(with_aspect->width, 400.0);
  EXPECT_EQ(with_aspect->height, 300.0);
  // With no aspect ratio set, the pixels supply the shape, and 1600 x 1200 is 4:3 as well.
  auto from_pixels = check_display_geometry(diagonal_geometry(1600, 1200, 500));
  ASSERT_TRUE(from_pixels.has_value());
  EXPECT_EQ(from_pixels->width, 400.0);
  EXPECT_EQ(from_pixels->height, 300.0);
}

struct AlignedCase {
  double wanted;
  std::uint32_t target_width;
  std::uint32_t target_height;
  std::uint32_t alignment;
  // Holds a size or a refusal, so one equality check covers both outcomes.
  std::expected<PixelSize, GeometryError> expected;
};

// Names the case in test listings.
void PrintTo(const AlignedCase& c, std::ostream* os) {
  *os << c.wanted << " on " << c.target_width << "x" << c.target_height << " by " << c.alignment;
}

class AlignedDimensions : public ::testing::TestWithParam<AlignedCase> {};

TEST_P(AlignedDimensions, FindsTheFirstMultipleOrRefuses) {
  const AlignedCase& c = GetParam();
  EXPECT_EQ(aligned_dimensions(c.wanted, c.target_width, c.target_height, c.alignment), c.expected);
}

// The result converts to the type of AlignedCase::expected, so a refusal can stand in the table
// where a size would.
std::unexpected<GeometryError> geometry_error(std::string_view message) {
  return std::unexpected(GeometryError{std::string(message)});
}

// With alignment 3 the step for 16:9 is 48 x 27, and 100 needs three steps: 144 x 81. 4294967296
// is one past the largest 32-bit value. In the last case the target's sides are consecutive
// numbers and share no factor, so the shape cannot be reduced, and the smallest size aligned to
// 256 is 256 times the target's.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlignedDimensions,
    ::testing::Values(
        AlignedCase{2560, 3840, 2160, 8, PixelSize{2560, 1440}},
        AlignedCase{2880, 3840, 2160, 8, PixelSize{2944, 1656}},
        // A non-power-of-two alignment, reachable only by calling directly, still terminates.
        AlignedCase{100, 16, 9, 3, PixelSize{144, 81}},
        AlignedCase{0.5, 16, 9, 2, geometry_error(kRange)},
        AlignedCase{4294967296.0, 16, 9, 2, geometry_error(kRange)},
        AlignedCase{kNaN, 16, 9, 2, geometry_error(kRange)},
        // Zero divisors end as out of range instead of dividing by zero.
        AlignedCase{100, 0, 9, 2, geometry_error(kRange)},
        AlignedCase{100, 16, 9, 0, geometry_error(kRange)},
        AlignedCase{4294967295.0, 4294967295u, 4294967294u, 256, geometry_error(kOverflow)}));

TEST(CheckCalculatedMode, RefusesAZeroSide) {
  EXPECT_TRUE(check_calculated_mode(1, 1).has_value());
  // One zero side is enough for a refusal, even when the other is valid.
  EXPECT_EQ(check_calculated_mode(16, 0).error().message,
            "calculated virtual mode pixel dimensions must be non-zero");
}

TEST(GeometryError, RendersTheMessageAndItsWrapperForm) {
  GeometryError error{"bad \"x\""};
  EXPECT_EQ(error.to_display(), "bad \"x\"");
  // The debug form quotes the message and escapes the quotes inside it, while the display form
  // leaves it as it is.
  EXPECT_EQ(error.to_debug(), "GeometryError(\"bad \\\"x\\\"\")");
}

}  // namespace
}  // namespace vorn::config
