/*
 * Checks how stored group configurations turn into editable drafts, and how a list of drafts is
 * held to one common reference. Loading goes through draft_from_group_config for a single group
 * and load_group_drafts for a whole profile, which also picks the active index.
 * normalise_shared_reference chooses one source and geometry from the list itself, while
 * apply_shared_reference imposes a pair given by the caller. New drafts and card labels are then
 * tested against lists of displays built by the test helpers.
 */
#include "ui/projection/group_drafts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "config/profile_operations.h"
#include "ui/draft_fixtures.h"

namespace vorn::ui {
namespace {

// Only the id and the route are set, so the rest of the group keeps its defaults.
config::GroupConfig stream_group(config::StoredStreamScreenConfig screen) {
  config::GroupConfig group;
  group.id = 3;
  group.route.value = config::GroupRouteConfig::StreamOnly{screen};
  return group;
}

// `screen` is what the store holds, and the four fields after it are what the editor must show for
// it. Refresh is stored in millihertz and edited in hertz, so 59940 becomes "59.94".
struct StreamTextsCase {
  std::string_view name;
  config::StoredStreamScreenConfig screen;
  std::string diagonal_text;
  std::string refresh_text;
  std::uint32_t aspect_index;
  std::uint32_t orientation_index;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the case type. Without it a failure would print the raw bytes of the case.
void PrintTo(const StreamTextsCase& c, std::ostream* os) { *os << c.name; }

class StoredStreamScreen : public testing::TestWithParam<StreamTextsCase> {};

TEST_P(StoredStreamScreen, LoadsAsEditorTexts) {
  const StreamTextsCase& c = GetParam();
  const GroupDraft draft = draft_from_group_config(stream_group(c.screen));
  EXPECT_TRUE(draft.stream_only);
  EXPECT_EQ(draft.stream_width_text, std::to_string(c.screen.width));
  EXPECT_EQ(draft.stream_height_text, std::to_string(c.screen.height));
  EXPECT_EQ(draft.stream_diagonal_text, c.diagonal_text);
  EXPECT_EQ(draft.stream_refresh_text, c.refresh_text);
  EXPECT_EQ(draft.stream_aspect_index, c.aspect_index);
  EXPECT_EQ(draft.stream_orientation_index, c.orientation_index);
}

using config::Rotation;

// Refresh texts drop trailing zeros but keep up to three decimals: 60000 gives "60" and 143856
// gives "143.856". A missing diagonal loads as an empty text. The orientation index does not
// follow the angle: 0, 180, 90 and 270 degrees map to 0, 1, 2 and 3. The aspect index is that of
// the nearest preset, so 1920:1200 finds 16:10 at index 1.
INSTANTIATE_TEST_SUITE_P(
    Screens, StoredStreamScreen,
    testing::Values(
        StreamTextsCase{
            "WholeHertz", {3840, 2160, 27.0, 60000, {16, 9}, Rotation::Deg0}, "27", "60", 0, 0},
        StreamTextsCase{"FractionHertz",
                        {1920, 1200, 31.5, 59940, {1920, 1200}, Rotation::Deg180},
                        "31.5",
                        "59.94",
                        1,
                        1},
        StreamTextsCase{"ThreeDecimals",
                        {2560, 1080, std::nullopt, 143856, {2560, 1080}, Rotation::Deg90},
                        "",
                        "143.856",
                        4,
                        2},
        // 31:20 lies exactly between 16:10 and 3:2: the earlier preset wins.
        StreamTextsCase{"TieGoesToTheEarlierPreset",
                        {3100, 2000, 14.25, 120000, {31, 20}, Rotation::Deg270},
                        "14.25",
                        "120",
                        1,
                        3}));

TEST(DraftFromGroup, ManualReferenceBecomesTheReferenceGeometry) {
  config::GroupConfig group;
  group.id = 1;
  group.route.value = config::GroupRouteConfig::Mirror{"a"};
  group.reference_source = test::manual_source();
  // The aspect ratio is left empty, so the geometry has to take it from the pixel size, 1920:1200.
  group.manual_reference = config::ManualReference{1920, 1200, 24, std::nullopt, Rotation::Deg90};
  group.sizing_strategy = config::SizingStrategy::RoundedScale;
  // The order is sampling, full frame copy, static refresh.
  group.rendering = {true, true, false};

  const GroupDraft draft = draft_from_group_config(group);
  EXPECT_EQ(draft.saved_target_id, "a");
  EXPECT_FALSE(draft.stream_only);
  EXPECT_EQ(draft.high_performance_sampling, true);
  EXPECT_TRUE(draft.full_frame_copy);
  // The draft holds the strategy as an index: RoundedScale is 1 and IntegerScale, further down, is
  // 2.
  EXPECT_EQ(draft.sizing_strategy, 1);
  ASSERT_TRUE(draft.reference_geometry.has_value());
  EXPECT_EQ(draft.reference_geometry->native_pixels, (config::PixelSize{1920, 1200}));
  EXPECT_EQ(draft.reference_geometry->aspect_ratio, (config::AspectRatio{1920, 1200}));
  EXPECT_EQ(draft.reference_geometry->rotation, Rotation::Deg90);
  // std::get throws if the size is held as anything but a diagonal. Inches become millimetres
  // here, 24 * 25.4 = 609.6, and the tolerance allows for floating-point rounding.
  EXPECT_NEAR(
      std::get<config::PhysicalMeasurement::DiagonalMm>(draft.reference_geometry->physical.value)
          .diagonal,
      24 * 25.4, 1e-9);

  // A sizing wins over the manual reference and carries the strategy.
  config::SizingRequest sizing;
  // The group keeps its 24-inch manual reference and RoundedScale, so 32 inches and index 2 below
  // can only come from the sizing.
  sizing.reference = test::manual_geometry(32);
  sizing.strategy = config::SizingStrategy::IntegerScale;
  group.sizing = sizing;
  const GroupDraft sized = draft_from_group_config(group);
  EXPECT_EQ(sized.reference_geometry, test::manual_geometry(32));
  EXPECT_EQ(sized.sizing_strategy, 2);
}

// `selected` is a group id as stored, not a position in `groups`.
config::LoadedProfile profile_of(std::vector<config::GroupConfig> groups,
                                 std::optional<std::uint32_t> selected) {
  config::LoadedProfile profile;
  profile.id = "work";
  profile.revision = 7;
  profile.config.groups = std::move(groups);
  profile.config.selected_group_id = selected;
  return profile;
}

config::GroupConfig mirror_group(std::uint32_t id, std::optional<config::ReferenceSource> source,
                                 std::optional<config::SizingRequest> sizing = std::nullopt) {
  config::GroupConfig group;
  group.id = id;
  group.route.value = config::GroupRouteConfig::Mirror{};
  group.reference_source = std::move(source);
  group.sizing = std::move(sizing);
  return group;
}

// The target stays at 27 inches, a size no caller uses for the reference, so the two geometries of
// a sizing can be told apart.
config::SizingRequest sizing_with_reference(double inches) {
  config::SizingRequest sizing;
  sizing.reference = test::manual_geometry(inches);
  sizing.target = test::manual_geometry(27);
  return sizing;
}

// Id 5 sits at position 1, which is the index expected as active. Its manual source and 32-inch
// sizing must replace the display source and 24 inches of group 0, and must also reach group 9,
// which brings no reference of its own.
TEST(LoadGroupDrafts, ActiveIsTheSelectedGroupAndEveryDraftSharesItsReference) {
  const auto loaded = load_group_drafts(
      profile_of({mirror_group(0, test::display_source("x"), sizing_with_reference(24)),
                  mirror_group(5, test::manual_source(), sizing_with_reference(32)),
                  mirror_group(9, std::nullopt)},
                 5));
  EXPECT_EQ(loaded.active_group, 1u);
  EXPECT_EQ(loaded.profile_revision.id, "work");
  EXPECT_EQ(loaded.profile_revision.revision, 7u);
  ASSERT_EQ(loaded.drafts.size(), 3u);
  for (const GroupDraft& draft : loaded.drafts) {
    EXPECT_EQ(draft.reference_source, test::manual_source());
    EXPECT_EQ(draft.reference_geometry, test::manual_geometry(32));
  }
  // Sizings keep their targets and take the shared reference.
  ASSERT_TRUE(loaded.drafts[0].sizing.has_value());
  EXPECT_EQ(loaded.drafts[0].sizing->reference, test::manual_geometry(32));
  // Sharing a reference does not create a sizing for a group that had none.
  EXPECT_FALSE(loaded.drafts[2].sizing.has_value());
}

// Id 4 matches neither group, and the second profile selects nothing; both fall back to index 0. A
// profile without groups loads as an empty list even though it names a selected id.
TEST(LoadGroupDrafts, UnknownOrMissingSelectionMakesTheFirstActive) {
  EXPECT_EQ(
      load_group_drafts(profile_of({mirror_group(0, {}), mirror_group(1, {})}, 4)).active_group,
      0u);
  EXPECT_EQ(
      load_group_drafts(profile_of({mirror_group(0, {}), mirror_group(1, {})}, {})).active_group,
      0u);
  EXPECT_TRUE(load_group_drafts(profile_of({}, 3)).drafts.empty());
}

// `drafts` and `active` are the input; `source` and `geometry` are what every draft must hold
// afterwards.
struct SharedReferenceCase {
  std::string_view name;
  std::vector<GroupDraft> drafts;
  std::size_t active;
  std::optional<config::ReferenceSource> source;
  std::optional<config::DisplayGeometry> geometry;
};

void PrintTo(const SharedReferenceCase& c, std::ostream* os) { *os << c.name; }

// Callers give each geometry and each sizing its own number of inches, so the size in the result
// tells which draft and which field it was taken from.
GroupDraft draft_with(std::optional<config::ReferenceSource> source,
                      std::optional<double> geometry_inches, std::optional<double> sizing_inches) {
  GroupDraft draft = test::mirror_draft(0, std::nullopt);
  draft.reference_source = std::move(source);
  if (geometry_inches) draft.reference_geometry = test::manual_geometry(*geometry_inches);
  if (sizing_inches) draft.sizing = sizing_with_reference(*sizing_inches);
  return draft;
}

class SharedReference : public testing::TestWithParam<SharedReferenceCase> {};

TEST_P(SharedReference, NormalisingGivesEveryDraftTheSameReference) {
  // Normalising edits the drafts in place and the parameter is const, so the test works on a copy.
  SharedReferenceCase c = GetParam();
  normalise_shared_reference(c.drafts, c.active);
  for (const GroupDraft& draft : c.drafts) {
    EXPECT_EQ(draft.reference_source, c.source);
    EXPECT_EQ(draft.reference_geometry, c.geometry);
    if (draft.sizing) {
      EXPECT_EQ(draft.sizing->reference, c.geometry);
    }
    // A sizing needs a reference geometry, so when none is found the sizings have to go as well.
    if (!c.geometry) {
      EXPECT_FALSE(draft.sizing.has_value());
    }
  }
}

const auto kManual = test::manual_source();
const auto kDisplayX = test::display_source("x");

// The source is the active draft's, or else the first one in the list. Only drafts with that same
// source may supply the geometry, in this order: the active sizing, the first matching sizing, the
// active geometry, other geometries. In the fourth case the active draft has no source, so display
// x is chosen and its sizing gives 23; the active draft's own 20 and 21 no longer count. If no
// draft has a source, they all match one another and the active sizing wins with 23.
INSTANTIATE_TEST_SUITE_P(
    Drafts, SharedReference,
    testing::Values(
        SharedReferenceCase{"ActiveSizingFirst",
                            {draft_with(kManual, 20, 21), draft_with(kManual, 22, 23)},
                            1,
                            kManual,
                            test::manual_geometry(23)},
        SharedReferenceCase{"FirstMatchingSizingBeforeTheActiveGeometry",
                            {draft_with(kManual, 20, 21), draft_with(kManual, 22, std::nullopt)},
                            1,
                            kManual,
                            test::manual_geometry(21)},
        SharedReferenceCase{
            "ActiveGeometryBeforeOtherGeometries",
            {draft_with(kManual, 20, std::nullopt), draft_with(kManual, 22, std::nullopt)},
            1,
            kManual,
            test::manual_geometry(22)},
        SharedReferenceCase{"ActiveWithoutSourceTakesTheFirstSource",
                            {draft_with(std::nullopt, 20, 21), draft_with(kDisplayX, 22, 23),
                             draft_with(kManual, 24, 25)},
                            0,
                            kDisplayX,
                            test::manual_geometry(23)},
        SharedReferenceCase{
            "OnlyMatchingDraftsGiveTheGeometry",
            {draft_with(kDisplayX, 20, 21), draft_with(kManual, std::nullopt, std::nullopt)},
            1,
            kManual,
            std::nullopt},
        SharedReferenceCase{"NoSourceAnywhere",
                            {draft_with(std::nullopt, 20, 21), draft_with(std::nullopt, 22, 23)},
                            1,
                            std::nullopt,
                            test::manual_geometry(23)}));

TEST(SharedReference, AddingAndRemovingKeepOneReference) {
  std::vector<DisplayMetadata> displays{test::display("x"), test::display("y"), test::display("z")};
  std::vector<GroupDraft> drafts{draft_with(kDisplayX, std::nullopt, 24)};
  drafts[0].saved_target_id = "y";

  // The existing draft has no geometry of its own, so the 24 inches must come from the reference
  // of its sizing.
  GroupDraft added = new_group_draft(1, drafts, displays);
  EXPECT_EQ(added.reference_source, kDisplayX);
  EXPECT_EQ(added.reference_geometry, test::manual_geometry(24));
  // x is the reference and y taken: z is the first free target.
  EXPECT_EQ(added.saved_target_id, "z");
  EXPECT_FALSE(added.stream_only);
  // The new draft has to join the list before the next call, as z counts as taken only through it.
  // With x as the reference and y and z in use, the third draft finds no target and becomes
  // stream-only.
  drafts.push_back(added);

  const GroupDraft third = new_group_draft(2, drafts, displays);
  EXPECT_TRUE(third.stream_only);
  EXPECT_FALSE(third.saved_target_id.has_value());
  drafts.push_back(third);

  // The draft that first supplied the reference goes away. The remaining ones must carry it
  // themselves, and index 0 now means the draft added first.
  drafts.erase(drafts.begin());
  normalise_shared_reference(drafts, 0);
  for (const GroupDraft& draft : drafts) {
    EXPECT_EQ(draft.reference_source, kDisplayX);
    EXPECT_EQ(draft.reference_geometry, test::manual_geometry(24));
  }

  // A reference without geometry leaves no draft a sizing.
  drafts[0].sizing = sizing_with_reference(24);
  apply_shared_reference(drafts, kManual, std::nullopt);
  for (const GroupDraft& draft : drafts) {
    EXPECT_EQ(draft.reference_source, kManual);
    EXPECT_FALSE(draft.sizing.has_value());
  }
}

// With no list to copy a reference from and no display to mirror, only the given id is left to
// carry over.
TEST(NewGroupDraft, WithoutDraftsOrDisplaysIsAPlainStreamOnlyGroup) {
  const GroupDraft draft = new_group_draft(6, {}, {});
  EXPECT_EQ(draft.id, 6u);
  EXPECT_TRUE(draft.stream_only);
  EXPECT_FALSE(draft.reference_source.has_value());
}

struct LabelCase {
  std::string_view name;
  GroupDraft draft;
  std::string label;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class GroupCardLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(GroupCardLabel, ShowsWholeInches) {
  // The first display measures sqrt(597.7² + 336.2²), about 685.8 mm or 27.0 inches. The second
  // has a height but no width, which is not enough for a diagonal.
  const std::vector<DisplayMetadata> displays{
      test::display("sized", 2560, 1440, 597.7, 336.2),
      test::display("unsized", 2560, 1440, std::nullopt, 336.2)};
  EXPECT_EQ(target_diagonal_label(GetParam().draft, displays), GetParam().label);
}

// Diagonals round to the nearest inch, so 27.4 shows 27 and 31.6 shows 32. The placeholder depends
// on the route: "--" for a stream-only draft whose diagonal is empty or not accepted, a long dash
// for a mirror whose target is unset, not found or without a full size. Ids differing only in case
// do not match here, although the plan check for mapping requests treats "a" and "A" as one
// target.
INSTANTIATE_TEST_SUITE_P(
    Drafts, GroupCardLabel,
    testing::Values(
        LabelCase{"StreamDiagonal", test::stream_draft(0, "27.4"), "27\u2033"},
        LabelCase{"StreamDiagonalRoundsUp", test::stream_draft(0, "31.6"), "32\u2033"},
        LabelCase{"StreamWithoutDiagonal", test::stream_draft(0, ""), "--"},
        LabelCase{"StreamBadDiagonal", test::stream_draft(0, "0.1"), "--"},
        LabelCase{"MirrorTargetSize", test::mirror_draft(0, "sized"), "27\u2033"},
        LabelCase{"MirrorTargetWithoutSize", test::mirror_draft(0, "unsized"), "\u2014"},
        LabelCase{"MirrorTargetMissing", test::mirror_draft(0, "gone"), "\u2014"},
        LabelCase{"MirrorIdsMatchByteForByte", test::mirror_draft(0, "SIZED"), "\u2014"},
        LabelCase{"MirrorWithoutTarget", test::mirror_draft(0, std::nullopt), "\u2014"}));

}  // namespace
}  // namespace vorn::ui
