/*
 * Checks the pure functions behind the display settings rows. Stored overrides are applied to
 * display metadata, the metadata becomes editable text rows, edits are checked and previewed, and
 * the rows are turned back into stored overrides. Display ids are matched without regard to letter
 * case along this path, and the EDID size stays separate from the corrected size so that a
 * correction can be undone. Expected sizes follow from a diagonal in inches and an aspect ratio.
 */
#include "ui/display_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/display_override_rows.h"
#include "ui/draft_fixtures.h"

namespace vorn::ui {
namespace {

// Sizes and refresh rates are separate lists keyed by display id, so a display can appear in one,
// both or neither.
config::DisplayOverrides overrides_of(std::vector<config::DisplayOverride> sizes,
                                      std::vector<config::DisplayRefreshOverride> rates = {}) {
  config::DisplayOverrides overrides;
  overrides.displays = std::move(sizes);
  overrides.refresh_rates = std::move(rates);
  return overrides;
}

TEST(DisplayOverrides, ApplyIgnoringLetterCaseAndResetToEdid) {
  std::vector<DisplayMetadata> displays{test::display("\\\\?\\DISPLAY#ABC", 2560, 1440, 600, 340),
                                        test::display("other", 0, 0, 500, 300)};
  apply_display_overrides(
      displays,
      overrides_of({{"\\\\?\\display#abc", 27, config::AspectRatio{16, 9}}, {"OTHER", 24, {}}},
                   {{"\\\\?\\Display#Abc", 75000}}));
  EXPECT_EQ(displays[0].override_refresh_millihz, 75000u);
  EXPECT_EQ(displays[0].override_diagonal_inches, 27.0);
  EXPECT_EQ(displays[0].override_aspect, (config::AspectRatio{16, 9}));
  // 27 inches is 685.8 mm. The diagonal of a 16:9 shape is sqrt(337), about 18.358, so the width
  // is 685.8 * 16 / 18.358 = 597.7 and the height 685.8 * 9 / 18.358 = 336.2.
  EXPECT_NEAR(*displays[0].width_mm, 597.7, 0.05);
  EXPECT_NEAR(*displays[0].height_mm, 336.2, 0.05);
  // A native size of 0 x 0 and no aspect give no shape: the EDID size stays.
  EXPECT_EQ(displays[1].width_mm, 500.0);
  EXPECT_EQ(displays[1].height_mm, 300.0);
  // The diagonal is recorded even though it could not be turned into a size.
  EXPECT_EQ(displays[1].override_diagonal_inches, 24.0);

  // Applying empty overrides again takes every correction back.
  apply_display_overrides(displays, {});
  EXPECT_EQ(displays[0].width_mm, 600.0);
  EXPECT_EQ(displays[0].height_mm, 340.0);
  EXPECT_FALSE(displays[0].override_refresh_millihz.has_value());
  EXPECT_FALSE(displays[0].override_diagonal_inches.has_value());
  EXPECT_FALSE(displays[0].override_aspect.has_value());
}

// One missing side is enough: the second display has a height of 300 mm but no width. The first
// has both, so its text carries no size remark.
TEST(DisplayChoices, DetailsSayWhenTheSizeIsMissing) {
  EXPECT_EQ(display_choice_details(
                {test::display("a"), test::display("b", 1920, 1080, std::nullopt, 300)}),
            (std::vector<std::string>{"Screen a \u00b7 2560 \u00d7 1440",
                                      "Screen b \u00b7 1920 \u00d7 1080 \u00b7 Size unavailable"}));
}

TEST(DisplayRow, ShowsWhatTheDisplayReportsAndItsOverrides) {
  DisplayMetadata display = test::display("a", 2560, 1440, 600, 340);
  display.edid_refresh_millihz = 59940;
  display.override_refresh_millihz = 75000;
  display.override_diagonal_inches = 27;
  display.override_aspect = config::AspectRatio{16, 9};
  // The null second argument means that there are no kept edits, so the fields are filled from the
  // stored overrides.
  const DisplayOverrideRowData row = make_display_row(display, nullptr);
  // The EDID rate wins over the fixture's current rate of 60 Hz. 59940 millihertz is shown as
  // 59.94.
  EXPECT_EQ(row.detected_refresh_text, "EDID \u00b7 59.94");
  // Comes from the EDID size, not the override: sqrt(600² + 340²) is about 689.6 mm, or 27.15
  // inches, shown with one decimal as 27.2.
  EXPECT_EQ(row.edid_diagonal_text, "27.2");
  EXPECT_EQ(row.display_id, "a");
  EXPECT_EQ(row.display_name, "Screen a");
  EXPECT_EQ(row.native_resolution_text, "2560 \u00d7 1440");
  EXPECT_EQ(row.diagonal_text, "27");
  EXPECT_EQ(row.refresh_text, "75");
  EXPECT_EQ(row.aspect_index, 1);
  // The metadata still says 600 by 340 mm here, as the overrides were set directly and not
  // applied. The row works out its own preview from 27 inches at 16:9.
  EXPECT_EQ(row.physical_size_text, "598 \u00d7 336 mm");
  EXPECT_EQ(row.problem_text, "");

  DisplayMetadata plain = test::display("b", 1920, 1080, std::nullopt, 300);
  plain.current_refresh_millihz = 59940;  // a current mode of 60000/1001 Hz
  const DisplayOverrideRowData bare = make_display_row(plain, nullptr);
  // With no EDID rate, the current rate is shown and labelled as such.
  EXPECT_EQ(bare.detected_refresh_text, "Current \u00b7 59.94");
  EXPECT_EQ(bare.edid_diagonal_text, "");
  EXPECT_EQ(bare.diagonal_text, "");
  EXPECT_EQ(bare.refresh_text, "");
  // Index 0 stands for the native shape, which is what a display without an aspect override gets.
  EXPECT_EQ(bare.aspect_index, 0);
  EXPECT_EQ(bare.physical_size_text, "Size unavailable");
}

// `index` is the expected position in the list of aspect choices, where 0 is the native shape.
struct AspectCase {
  std::string_view name;
  config::AspectRatio aspect;
  int index;
};

// GoogleTest finds this overload by argument type and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.name; }

class RowAspect : public testing::TestWithParam<AspectCase> {};

TEST_P(RowAspect, IsTheNearestChoiceWithTiesToTheEarlier) {
  DisplayMetadata display = test::display("a");
  display.override_diagonal_inches = 27;
  display.override_aspect = GetParam().aspect;
  EXPECT_EQ(make_display_row(display, nullptr).aspect_index, GetParam().index);
}

// 31:20 is 1.55, which is 0.05 from both 16:10 (1.6) and 3:2 (1.5), so the earlier choice at index
// 2 wins. 2560:1080 is about 2.370 and 5120:1440 about 3.556. Neither has to equal a choice
// exactly to be given one.
INSTANTIATE_TEST_SUITE_P(Overrides, RowAspect,
                         testing::Values(AspectCase{"Exact", {4, 3}, 4},
                                         AspectCase{"Ultrawide", {2560, 1080}, 5},
                                         AspectCase{"TieBetween16by10And3by2", {31, 20}, 2},
                                         AspectCase{"SuperUltrawide", {5120, 1440}, 6}));

// The first three values after the name are what the user enters. `size_preview` and `problem` are
// what the row must show afterwards.
struct RowEditCase {
  std::string_view name;
  std::string diagonal;
  std::string refresh;
  int aspect;
  std::string size_preview;
  std::string problem;
};

void PrintTo(const RowEditCase& c, std::ostream* os) { *os << c.name; }

class RowEdit : public testing::TestWithParam<RowEditCase> {};

TEST_P(RowEdit, RecomputesPreviewAndProblem) {
  const RowEditCase& c = GetParam();
  const DisplayMetadata display = test::display("a", 2560, 1440, 600, 340);
  DisplayOverrideRowData row = make_display_row(display, nullptr);
  row.diagonal_text = c.diagonal;
  row.refresh_text = c.refresh;
  row.aspect_index = c.aspect;
  // Changing the fields does not update the derived texts. This call recomputes them from the
  // edited row and the display's own data.
  refresh_display_row(row, display);
  EXPECT_EQ(row.physical_size_text, c.size_preview);
  EXPECT_EQ(row.problem_text, c.problem);
}

// 24 inches is 609.6 mm, which at 4:3 gives 487.7 by 365.8 and is shown as 488 × 366. An aspect
// without a diagonal has no effect, so the EDID size stays. Spaces around a number are accepted. A
// bad refresh rate leaves the size preview standing, while a bad diagonal or aspect clears it.
// When both fields are wrong, the diagonal's message is the one shown.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowEdit,
    testing::Values(RowEditCase{"NothingTypedShowsTheEdidSize", "", "", 3, "600 \u00d7 340 mm", ""},
                    RowEditCase{"DiagonalWithNativeShape", "27", "", 0, "598 \u00d7 336 mm", ""},
                    RowEditCase{"DiagonalWithPreset", "24", " 144 ", 4, "488 \u00d7 366 mm", ""},
                    RowEditCase{"RefreshProblemKeepsThePreview", "", "0.5", 0, "600 \u00d7 340 mm",
                                "Refresh rate must be between 1 and 1000 Hz"},
                    RowEditCase{"DiagonalProblemWins", "0.1", "abc", 0, "",
                                "Diagonal must be between 0.4 and 393.7 inches"},
                    RowEditCase{"UnknownAspect", "27", "", 9, "",
                                "Choose a supported aspect ratio"}));

TEST(DisplayRow, WithoutNativeSizeTheNativeShapeIsRefused) {
  const DisplayMetadata display = test::display("a", 0, 0, 500, 300);
  DisplayOverrideRowData row = make_display_row(display, nullptr);
  // The row starts at index 0, the native shape, so a diagonal needs the native pixel size. That
  // is 0 by 0 here, and the EDID size of 500 by 300 is not used as a substitute shape.
  row.diagonal_text = "27";
  refresh_display_row(row, display);
  EXPECT_EQ(row.problem_text, "Native aspect ratio unavailable");
  EXPECT_EQ(row.physical_size_text, "");
}

TEST(DisplayRows, KeptEditsFollowTheDisplayIdIgnoringCase) {
  DisplayMetadata stored = test::display("b");
  stored.override_diagonal_inches = 31.5;
  const std::vector<DisplayMetadata> displays{test::display("a"), stored};
  // Carries no problem text. The one expected in the result must therefore be computed again from
  // the kept diagonal.
  DisplayOverrideRowData typed;
  typed.display_id = "A";
  typed.diagonal_text = "0.1";
  typed.refresh_text = "50";
  typed.aspect_index = 2;
  const std::vector<DisplayOverrideRowData> kept{typed};

  const auto rows = display_rows_for(displays, &kept);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].display_id, "a");
  EXPECT_EQ(rows[0].diagonal_text, "0.1");
  EXPECT_EQ(rows[0].refresh_text, "50");
  EXPECT_EQ(rows[0].aspect_index, 2);
  EXPECT_EQ(rows[0].problem_text, "Diagonal must be between 0.4 and 393.7 inches");
  // No kept row names this display, so its row comes from the stored override.
  EXPECT_EQ(rows[1].diagonal_text, "31.5");

  const auto fresh = display_rows_for(displays, nullptr);
  EXPECT_EQ(fresh[0].diagonal_text, "");
  EXPECT_EQ(fresh[0].problem_text, "");

  // Saving needs at least one row, no problem in a row and a false second argument. Each refusal
  // here breaks one of these conditions.
  EXPECT_FALSE(display_rows_savable(rows, false));
  EXPECT_TRUE(display_rows_savable(fresh, false));
  EXPECT_FALSE(display_rows_savable(fresh, true));
  EXPECT_FALSE(display_rows_savable({}, false));
}

// Leaves the problem text empty, so build_display_overrides has to judge the typed texts itself.
DisplayOverrideRowData typed_row(std::string id, std::string diagonal, std::string refresh,
                                 int aspect) {
  DisplayOverrideRowData row;
  row.display_id = std::move(id);
  row.diagonal_text = std::move(diagonal);
  row.refresh_text = std::move(refresh);
  row.aspect_index = aspect;
  return row;
}

TEST(BuildDisplayOverrides, ReplacesConnectedDisplaysAndKeepsTheOthers) {
  // The entry for "A" is replaced in its place and takes the connected display's spelling "a".
  // "gone" is not connected and is kept unchanged. "b" loses its entry because its diagonal is
  // blank, and aspect 3 alone does not preserve it. The typed 59.94 is stored as 59940 millihertz.
  const config::DisplayOverrides current =
      overrides_of({{"A", 20, {}}, {"gone", 30, config::AspectRatio{4, 3}}, {"b", 22, {}}},
                   {{"gone", 50000}, {"a", 60000}});
  const std::vector<DisplayMetadata> displays{test::display("a"), test::display("b")};
  const auto built = build_display_overrides(
      current, displays, {typed_row("a", "27", "59.94", 1), typed_row("B", " ", "", 3)});
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_EQ(built->displays,
            (std::vector<config::DisplayOverride>{{"a", 27, config::AspectRatio{16, 9}},
                                                  {"gone", 30, config::AspectRatio{4, 3}}}));
  EXPECT_EQ(built->refresh_rates,
            (std::vector<config::DisplayRefreshOverride>{{"gone", 50000}, {"a", 59940}}));
  EXPECT_EQ(built->version, current.version);
}

// `message` is the complete expected error, including the display name where there is one.
struct BuildFailureCase {
  std::string_view name;
  std::vector<DisplayMetadata> displays;
  std::vector<DisplayOverrideRowData> rows;
  std::string message;
};

void PrintTo(const BuildFailureCase& c, std::ostream* os) { *os << c.name; }

class BuildDisplayOverridesRefusal : public testing::TestWithParam<BuildFailureCase> {};

TEST_P(BuildDisplayOverridesRefusal, NamesTheFirstFailingDisplay) {
  // Starts from empty overrides, so the error can come just from the displays and rows of the
  // case.
  const auto built = build_display_overrides({}, GetParam().displays, GetParam().rows);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), GetParam().message);
}

// An empty display list is refused even though a row was typed. With "a" and "b" connected, a
// valid row for "a" is not enough, and the error names "b". Size errors carry the display's name
// as a prefix, while refresh errors stand alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, BuildDisplayOverridesRefusal,
    testing::Values(
        BuildFailureCase{"NoDisplays", {}, {typed_row("a", "27", "", 0)}, "No connected screens"},
        BuildFailureCase{"RowMissing",
                         {test::display("a"), test::display("b")},
                         {typed_row("a", "27", "", 0)},
                         "Screen b: screen is no longer available"},
        BuildFailureCase{"RefreshMessageAlone",
                         {test::display("a")},
                         {typed_row("a", "27", "fast", 0)},
                         "Refresh rate must be a positive number"},
        BuildFailureCase{"SizeMessageNamesTheDisplay",
                         {test::display("a", 0, 0)},
                         {typed_row("a", "27", "", 0)},
                         "Screen a: Native aspect ratio unavailable"}));

}  // namespace
}  // namespace vorn::ui
