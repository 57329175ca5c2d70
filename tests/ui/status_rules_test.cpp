/*
 * Checks the rules that turn displays, controller summaries and saved group drafts into the values
 * and messages the window shows. Each test calls a function directly with hand-made input, so no
 * window, event loop or controller thread is needed. The refresh and saved-screen rules run as
 * tables, where a row holds the input and the exact expected result. The last two groups of tests
 * belong together: check_group_plans reports the saved-screen problems that check_saved_screens
 * words, and only then the sizing of the groups.
 */
#include "ui/status_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/draft_fixtures.h"

namespace vorn::ui {
namespace {

// 1920 × 1200 left of the origin, at 60000/1001 Hz, turned.
display::Display physical(std::string id, bool primary = false) {
  display::Display d = test::physical_display(std::move(id), -1920);
  d.rect.right = 0;
  d.rect.bottom = 1200;
  d.native_width = 1920;
  d.native_height = 1200;
  d.physical_width_mm = 518;
  d.physical_height_mm = 324;
  // Differs from the 59940 mHz that 60000/1001 gives, so a metadata field filled from the wrong
  // one of the two rates shows up.
  d.preferred_refresh_millihz = 59950;
  d.refresh_numerator = 60000;
  d.refresh_denominator = 1001;
  d.rotation = core::Rotation::Deg90;
  d.primary = primary;
  return d;
}

TEST(DisplayMetadataTest, PhysicalDisplaysInOrderWithTheirLabelAndNoOverride) {
  // Stands between the two physical displays in the list below, so a size of 2 with "b" before "a"
  // shows that it is dropped and the input order kept.
  display::Display virtual_display = physical("vorn:connector:1");
  virtual_display.virtual_display = true;
  const auto list = display_metadata_from({physical("b"), virtual_display, physical("a", true)});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "b");
  // The size in the label is not swapped for the 90 degree rotation: it stays 1920×1200.
  EXPECT_EQ(list[0].label, "Screen b \u00b7 1920\u00d71200");
  EXPECT_EQ(list[1].label, "Screen a \u00b7 1920\u00d71200 \u00b7 Primary");
  const DisplayMetadata& d = list[0];
  EXPECT_EQ(d.edid_width_mm, 518);
  EXPECT_EQ(d.width_mm, 518);
  EXPECT_EQ(d.height_mm, 324);
  EXPECT_EQ(d.override_diagonal_inches, std::nullopt);
  EXPECT_EQ(d.override_refresh_millihz, std::nullopt);
  EXPECT_EQ(d.override_aspect, std::nullopt);
  EXPECT_EQ(d.edid_refresh_millihz, 59950u);
  // 60000 × 1000 / 1001 is 59940.06, cut to a whole number of millihertz.
  EXPECT_EQ(d.current_refresh_millihz, 59940u);
  EXPECT_EQ(d.rotation, core::Rotation::Deg90);
}

struct RefreshCase {
  std::uint32_t numerator;
  std::uint32_t denominator;
  std::uint32_t millihz;
};

class CurrentRefreshTest : public testing::TestWithParam<RefreshCase> {};

TEST_P(CurrentRefreshTest, IsTheRatioInMillihertz) {
  EXPECT_EQ(current_refresh_millihz(GetParam().numerator, GetParam().denominator),
            GetParam().millihz);
}

// A denominator of 0 counts as 1, so 144/0 gives 144000. In the last row 4294967295 × 1000 does
// not fit the 32-bit result, which stays at the largest value instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Ratios, CurrentRefreshTest,
    testing::Values(RefreshCase{60, 1, 60000}, RefreshCase{60000, 1001, 59940},
                    RefreshCase{144, 0, 144000},
                    // A ratio from a 148.5 MHz pixel clock over 2475000 pixels: 60 Hz, although
                    // the numerator times 1000 exceeds 32 bits.
                    RefreshCase{148500000, 2475000, 60000},
                    RefreshCase{4294967295u, 1, 4294967295u}));

// The text given to restart_failed becomes the notice, while the detail is a fixed sentence. A
// summary without such a text gives an empty notice.
TEST(StatusStateTest, TheSummaryGivesTitleDetailNoticeAndFlags) {
  const StatusState failed = status_state(controller::summaries::restart_failed("boom"));
  EXPECT_EQ(failed.title, "Stopped");
  EXPECT_EQ(failed.detail, "Manual restart failed");
  EXPECT_EQ(failed.notice, "boom");
  EXPECT_FALSE(failed.running || failed.busy);
  EXPECT_TRUE(failed.error);
  const StatusState stopping = status_state(controller::summaries::stopping());
  EXPECT_EQ(stopping.title, "Stopping");
  EXPECT_EQ(stopping.detail, "Restoring windows and display topology\u2026");
  EXPECT_EQ(stopping.notice, "");
  // While stopping, both flags hold at once: the mapping still counts as running and is busy as
  // well.
  EXPECT_TRUE(stopping.running && stopping.busy);
  EXPECT_FALSE(stopping.error);
}

TEST(SunshineIdTest, OnlyTheBracedFormWithHexDigitsIsWellFormed) {
  const std::string good = "{0123abcd-ABCD-ef01-2345-6789abcdef01}";
  EXPECT_TRUE(well_formed_sunshine_id(good));
  // The good id has 38 characters. In turn these lack the closing brace, lack the opening one at
  // full length, have 11 digits in the last group, hold a "g", hold a "+" for a hyphen, use
  // parentheses, and are empty.
  for (const std::string& bad :
       {good.substr(0, 37), good.substr(1) + "}",
        std::string("{0123abcd-ABCD-ef01-2345-6789abcdef0}"),
        std::string("{0123abcg-ABCD-ef01-2345-6789abcdef01}"),
        std::string("{0123abcd-ABCD-ef01-2345+6789abcdef01}"),
        std::string("(0123abcd-ABCD-ef01-2345-6789abcdef01)"), std::string()})
    EXPECT_FALSE(well_formed_sunshine_id(bad)) << bad;
}

// The rate fills the low 32 bits: 999 is 0x3E7 and 60 is 0x3C. The second flag alone sets bits 40
// to 47, the first and last together set the lowest and highest byte of the upper half, which
// leaves bits 48 to 55 for the third.
TEST(MeterStateTest, RateAndFlagsHaveTheirOwnBytes) {
  EXPECT_EQ(meter_state_word(999, true, true, true, true), 0x0101'0101'0000'03E7u);
  EXPECT_EQ(meter_state_word(0, false, true, false, false), 0x0000'0100'0000'0000u);
  EXPECT_EQ(meter_state_word(60, true, false, false, true), 0x0100'0001'0000'003Cu);
}

// `problem` is the whole expected message, or nullopt when the drafts pass.
struct ScreensCase {
  std::string_view name;
  std::vector<GroupDraft> drafts;
  std::vector<DisplayMetadata> displays;
  std::optional<std::string> problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of its raw bytes.
void PrintTo(const ScreensCase& c, std::ostream* os) { *os << c.name; }

GroupDraft with_reference(GroupDraft draft, std::string id) {
  draft.reference_source = test::display_source(std::move(id));
  return draft;
}

class SavedScreensTest : public testing::TestWithParam<ScreensCase> {};

TEST_P(SavedScreensTest, NameTheFirstMissingScreen) {
  EXPECT_EQ(check_saved_screens(GetParam().drafts, GetParam().displays), GetParam().problem);
}

// Messages count groups from 1, so the draft at index 1 is "Group 2". A mirror draft without a
// target is reported like one whose target is gone, while a stream-only draft without a display
// reference passes even with no displays. The clash of reference and target names no group; its
// screen "b" is connected, so the checks for missing screens pass first.
INSTANTIATE_TEST_SUITE_P(
    Drafts, SavedScreensTest,
    testing::Values(
        ScreensCase{"AllPresent",
                    {with_reference(test::mirror_draft(0, "a"), "b"), test::stream_draft(1)},
                    {test::display("a"), test::display("b")},
                    std::nullopt},
        ScreensCase{"NoDrafts", {}, {}, std::nullopt},
        ScreensCase{"SecondTargetMissing",
                    {test::mirror_draft(0, "a"), test::mirror_draft(1, "c")},
                    {test::display("a"), test::display("b")},
                    "Group 2: saved target screen is unavailable"},
        ScreensCase{"MirrorWithoutTarget",
                    {test::mirror_draft(0, std::nullopt)},
                    {test::display("a")},
                    "Group 1: saved target screen is unavailable"},
        ScreensCase{"IdsAreComparedByteForByte",
                    {test::mirror_draft(0, "A")},
                    {test::display("a")},
                    "Group 1: saved target screen is unavailable"},
        ScreensCase{"ReferenceMissing",
                    {with_reference(test::mirror_draft(0, "a"), "z")},
                    {test::display("a")},
                    "Group 1: saved reference screen is unavailable"},
        ScreensCase{"ReferenceIsAnotherGroupsTarget",
                    {with_reference(test::stream_draft(0), "b"),
                     with_reference(test::mirror_draft(1, "b"), "b")},
                    {test::display("b")},
                    "The reference screen is also selected as an output target"},
        ScreensCase{"NoDisplaysStreamOnlyWithDisplayReference",
                    {with_reference(test::stream_draft(0), "b")},
                    {},
                    "Group 1: saved reference screen is unavailable"},
        ScreensCase{"NoDisplaysStreamOnlyManual", {test::stream_draft(0)}, {}, std::nullopt}));

TEST(GroupPlansTest, ASavedScreenComesFirstThenTheGroupsSizing) {
  std::vector<GroupDraft> drafts = {test::stream_draft(0), test::mirror_draft(1, "x")};
  // Gives the first group a sizing problem that lasts through both calls, yet the first call
  // reports the second group's missing screen.
  drafts[0].stream_refresh_text = "0";
  EXPECT_EQ(check_group_plans(drafts, {test::display("a")}),
            "Group 2: saved target screen is unavailable");
  // With "a" connected the screens pass, and the first group's sizing problem comes to light.
  drafts[1].saved_target_id = "a";
  const auto problem = check_group_plans(drafts, {test::display("a")});
  ASSERT_TRUE(problem.has_value());
  EXPECT_TRUE(problem->starts_with("Group 1: ")) << *problem;
}

}  // namespace
}  // namespace vorn::ui
