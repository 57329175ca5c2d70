/*
 * Checks how a group's draft and the list of displays turn into a sizing request, or into the one
 * message that says why not. The cases build a draft with the fixtures, attach a reference source
 * and pass it with displays() to resolve_draft_sizing; refusals are compared by exact text,
 * successes field by field. Later tests resolve a whole list of drafts in place, and parse a
 * display row's diagonal and aspect into a size override. The tests share no mutable state:
 * displays() returns a fresh list on each call.
 */
#include "ui/geometry_view/draft_geometry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/draft_fixtures.h"

namespace vorn::ui {
namespace {

const std::string kTargetSize =
    "Target display physical size is unavailable; choose Manual or reconnect it directly";
const std::string kReferenceSize =
    "Reference display physical size is unavailable; choose Manual or reconnect it directly";

// Tests rely on the order: index 0 is "a", index 1 is "b". "unsized" lacks just one of its two
// physical dimensions, which is enough for it to count as having no size.
std::vector<DisplayMetadata> displays() {
  DisplayMetadata unsized = test::display("unsized", 1920, 1080, std::nullopt, 300);
  return {test::display("a"), test::display("b", 3840, 2160, 600, 340), unsized};
}

GroupDraft with_reference(GroupDraft draft, std::optional<config::ReferenceSource> source) {
  draft.reference_source = std::move(source);
  return draft;
}

struct SizingCase {
  std::string_view name;
  GroupDraft draft;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the name when a case fails, in
// place of the struct's raw bytes.
void PrintTo(const SizingCase& c, std::ostream* os) { *os << c.name; }

class DraftSizingRefusal : public testing::TestWithParam<SizingCase> {};

// The target side is resolved first: the mirror drafts whose target is missing, unknown or unsized
// have no reference either, yet it is the target's message that comes back.
TEST_P(DraftSizingRefusal, NamesWhatPreventsTheRequest) {
  const auto request = resolve_draft_sizing(GetParam().draft, displays());
  ASSERT_FALSE(request.has_value());
  EXPECT_EQ(request.error(), GetParam().message);
}

// Starts from a streaming draft that resolves, so the one field that change breaks decides the
// message. A plain function pointer is enough because the lambdas below capture nothing.
GroupDraft stream_with(void (*change)(GroupDraft&)) {
  GroupDraft draft = with_reference(test::stream_draft(0), test::display_source("a"));
  change(draft);
  return draft;
}

// Aspect index 5 is still a preset for a streaming screen, 32:9, so 6 is the first one past the
// list. An empty diagonal is refused here although parse_stream_screen accepts it, because sizing
// needs a physical size on both sides.
INSTANTIATE_TEST_SUITE_P(
    Drafts, DraftSizingRefusal,
    testing::Values(
        SizingCase{"MirrorWithoutTarget", test::mirror_draft(0, std::nullopt),
                   "Target screen is unavailable"},
        SizingCase{"MirrorTargetGone", test::mirror_draft(0, "gone"),
                   "Target screen is unavailable"},
        SizingCase{"IdsDifferingInCaseDoNotMatch", test::mirror_draft(0, "A"),
                   "Target screen is unavailable"},
        SizingCase{"MirrorTargetWithoutSize", test::mirror_draft(0, "unsized"), kTargetSize},
        SizingCase{"StreamAspect", stream_with([](GroupDraft& d) { d.stream_aspect_index = 6; }),
                   "Choose a supported aspect ratio"},
        SizingCase{"StreamOrientation",
                   stream_with([](GroupDraft& d) { d.stream_orientation_index = 4; }),
                   "Choose a supported display orientation"},
        SizingCase{"StreamWidth", stream_with([](GroupDraft& d) { d.stream_width_text = "w"; }),
                   "Streaming screen width must be a positive whole number"},
        SizingCase{"StreamWithoutDiagonal",
                   stream_with([](GroupDraft& d) { d.stream_diagonal_text = ""; }),
                   "Enter a valid diagonal in inches"},
        // The geometry ignores the refresh; the refresh is read once both sides are known.
        SizingCase{"StreamRefreshAfterTheGeometry",
                   stream_with([](GroupDraft& d) { d.stream_refresh_text = "fast"; }),
                   "Refresh rate must be a positive number"},
        SizingCase{"NoReference", test::mirror_draft(0, "a"), "Choose a reference screen"},
        SizingCase{"ManualWithoutGeometry",
                   with_reference(test::mirror_draft(0, "a"), test::manual_source()),
                   "Configure the manual reference geometry"},
        SizingCase{"ReferenceIsTheTarget",
                   with_reference(test::mirror_draft(0, "a"), test::display_source("a")),
                   "The reference screen is also selected as an output target"},
        SizingCase{"ReferenceGone",
                   with_reference(test::mirror_draft(0, "a"), test::display_source("B")),
                   "Reference screen is unavailable"},
        SizingCase{"ReferenceWithoutSize",
                   with_reference(test::mirror_draft(0, "a"), test::display_source("unsized")),
                   kReferenceSize}));

// The picks are list indices: aspect 1 is 16:10, orientation 2 is Deg90 and strategy 1 is
// RoundedScale. The test sets no alignment, and the request gets 2.
TEST(DraftSizing, StreamOnlyMayUseTheReferenceDisplayAndItsOwnRefresh) {
  GroupDraft draft = with_reference(test::stream_draft(0, "27"), test::display_source("a"));
  draft.stream_refresh_text = "59.94";
  draft.stream_aspect_index = 1;
  draft.stream_orientation_index = 2;
  draft.sizing_strategy = 1;
  const auto request = resolve_draft_sizing(draft, displays());
  ASSERT_TRUE(request.has_value()) << request.error();
  EXPECT_EQ(request->reference, *display_geometry(displays()[0]));
  // The pixels stay in native order: the quarter turn is carried by rotation alone and does not
  // swap 3840 and 2160.
  EXPECT_EQ(request->target.native_pixels, (config::PixelSize{3840, 2160}));
  EXPECT_EQ(request->target.aspect_ratio, (config::AspectRatio{16, 10}));
  EXPECT_EQ(request->target.rotation, config::Rotation::Deg90);
  // The draft's 27 inches become 27 * 25.4 = 685.8 mm. std::get throws if the size is held in a
  // form other than a diagonal.
  EXPECT_NEAR(
      std::get<config::PhysicalMeasurement::DiagonalMm>(request->target.physical.value).diagonal,
      27 * 25.4, 1e-9);
  EXPECT_EQ(request->preferred_refresh_millihz, 59940u);
  EXPECT_EQ(request->strategy, config::SizingStrategy::RoundedScale);
  EXPECT_EQ(request->alignment, 2u);
}

// Rates are in thousandths of a hertz. An empty optional means that this source has nothing to say
// and the next one is asked.
struct RefreshCase {
  std::string_view name;
  std::optional<std::uint32_t> override_millihz;
  std::optional<std::uint32_t> edid_millihz;
  std::uint32_t expected;
};

void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

class MirrorRefresh : public testing::TestWithParam<RefreshCase> {};

TEST_P(MirrorRefresh, FollowsOverrideThenEdidThenCurrentMode) {
  std::vector<DisplayMetadata> list = displays();
  list[1].override_refresh_millihz = GetParam().override_millihz;
  list[1].edid_refresh_millihz = GetParam().edid_millihz;
  // Unlike 75000 and 144000, so the expected number shows which of the three sources was used.
  list[1].current_refresh_millihz = 59951;
  GroupDraft draft = with_reference(test::mirror_draft(0, "b"), test::display_source("a"));
  // A previous sizing's strategy and alignment carry over.
  config::SizingRequest previous;
  previous.strategy = config::SizingStrategy::IntegerScale;
  previous.alignment = 8;
  draft.sizing = previous;
  const auto request = resolve_draft_sizing(draft, list);
  ASSERT_TRUE(request.has_value()) << request.error();
  EXPECT_EQ(request->preferred_refresh_millihz, GetParam().expected);
  EXPECT_EQ(request->strategy, config::SizingStrategy::IntegerScale);
  EXPECT_EQ(request->alignment, 8u);
}

INSTANTIATE_TEST_SUITE_P(Displays, MirrorRefresh,
                         testing::Values(RefreshCase{"Override", 75000, 144000, 75000},
                                         RefreshCase{"Edid", std::nullopt, 144000, 144000},
                                         RefreshCase{"CurrentMode", std::nullopt, std::nullopt,
                                                     59951}));

TEST(ResolveDrafts, FirstDraftsReferenceDisplayBecomesTheSharedGeometry) {
  std::vector<GroupDraft> drafts{
      with_reference(test::mirror_draft(0, "b"), test::display_source("a")),
      with_reference(test::mirror_draft(1, "a"), test::display_source("a"))};
  // Both drafts are updated in place. The second one's refusal is its own: it costs neither the
  // first its request nor either of them the shared geometry.
  resolve_drafts_against_displays(drafts, displays());
  const config::DisplayGeometry a = *display_geometry(displays()[0]);
  EXPECT_EQ(drafts[0].reference_geometry, a);
  ASSERT_TRUE(drafts[0].sizing.has_value());
  EXPECT_EQ(drafts[0].sizing->reference, a);
  // The second group mirrors onto the reference display: it gets no request.
  EXPECT_EQ(drafts[1].reference_geometry, a);
  EXPECT_FALSE(drafts[1].sizing.has_value());
}

TEST(ResolveDrafts, MissingReferenceDisplayKeepsEverythingAsItWas) {
  std::vector<GroupDraft> drafts{
      with_reference(test::mirror_draft(0, "b"), test::display_source("a"))};
  // Known values to preserve: the list passed below holds only "b", so nothing new can be learned
  // about "a".
  drafts[0].reference_geometry = test::manual_geometry(24);
  config::SizingRequest last;
  last.reference = test::manual_geometry(24);
  drafts[0].sizing = last;
  const std::vector<GroupDraft> before = drafts;
  resolve_drafts_against_displays(drafts, {test::display("b")});
  EXPECT_EQ(drafts[0].reference_geometry, before[0].reference_geometry);
  EXPECT_EQ(drafts[0].sizing, before[0].sizing);
}

struct OverrideCase {
  std::string_view name;
  std::uint32_t native_width;
  std::uint32_t native_height;
  std::string_view diagonal;
  // Index 0 is the display's native ratio, which shifts the presets by one against the streaming
  // screen's list: 16:9 is 1 here and 0 there, 32:9 is 6 here and 5 there.
  int aspect_index;
  std::string expected;  // "none", "27/16:9", "27/native" or "error: ..."
};

void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }

// Tells three outcomes apart: an error, success without an override, and an override. The cast
// drops any fraction of an inch, so the cases use whole inches.
std::string override_text(const std::expected<std::optional<SizeOverride>, std::string>& r) {
  if (!r) return "error: " + r.error();
  if (!*r) return "none";
  std::string text = std::to_string(static_cast<int>((*r)->diagonal_inches)) + "/";
  if (!(*r)->aspect_ratio) return text + "native";
  return text + std::to_string((*r)->aspect_ratio->width) + ":" +
         std::to_string((*r)->aspect_ratio->height);
}

class DisplaySizeOverride : public testing::TestWithParam<OverrideCase> {};

TEST_P(DisplaySizeOverride, ParsesTheRowsDiagonalAndAspect) {
  const OverrideCase& c = GetParam();
  EXPECT_EQ(override_text(parse_display_size_override(c.native_width, c.native_height, c.diagonal,
                                                      c.aspect_index)),
            c.expected);
}

// A blank diagonal means no override, even with preset 3 chosen. Native needs the pixel counts to
// work out its ratio and fails without them, while a preset brings its own ratio and works with 0
// by 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, DisplaySizeOverride,
    testing::Values(OverrideCase{"EmptyDiagonalWhateverTheAspect", 1920, 1080, " ", 3, "none"},
                    OverrideCase{"Native", 1920, 1080, "27", 0, "27/native"},
                    OverrideCase{"Preset", 1920, 1080, "27", 1, "27/16:9"},
                    OverrideCase{"LastPreset", 1920, 1080, "27", 6, "27/32:9"},
                    OverrideCase{"PastThePresets", 1920, 1080, "27", 7,
                                 "error: Choose a supported aspect ratio"},
                    OverrideCase{"NativeWithoutPixels", 0, 0, "27", 0,
                                 "error: Native aspect ratio unavailable"},
                    OverrideCase{"PresetWithoutPixels", 0, 0, "27", 2, "27/16:10"},
                    OverrideCase{"BadDiagonal", 1920, 1080, "big", 0,
                                 "error: Enter a valid diagonal in inches"}));

}  // namespace
}  // namespace vorn::ui
