/*
 * Checks the two directions between group drafts and the real root window: projecting drafts and
 * displays into window properties, and reading the edited properties back into the drafts. Tests
 * project, compare texts, choice lists and indices, then often change a property and read back, so
 * that a round trip without an edit must not change a draft. Parameterised suites cover the target
 * choices, the group cards and the errors of the reference editor; single tests cover the stream
 * editor, display overrides, group switching and profile rows. The window is the state shared
 * between the steps, so choices have to be projected or set before anything that reads the
 * selected index.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QQuickWindow>
#include <QSignalSpy>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "gpu_sampling/gpu_probe.h"
#include "quick_access/window_fixture.h"
#include "ui/display_projection.h"
#include "ui/draft_fixtures.h"
#include "ui/geometry_view/draft_geometry.h"
#include "ui/geometry_view/geometry_view.h"
#include "ui/manual_ui_timers.h"
#include "ui/projection/group_drafts.h"
#include "ui/projection/group_projection.h"

namespace vorn::ui {
namespace {

using quick_access::QuickAccessPage;
using quick_access::StringList;

// The real root window with a handler on every callback: a projection or a read-back that makes
// any of them run fails the test.
class ProjectionTest : public quick_access::WindowFixture {
 protected:
  // A failed assertion in the base class only leaves the base function, so the failure is checked
  // here before the window is touched.
  void SetUp() override {
    WindowFixture::SetUp();
    if (HasFatalFailure()) return;
    record_every_callback();
  }
  // Runs after the body of a test, so a callback fired at any point in it is caught, and its name
  // shows up in the failure.
  void TearDown() override { EXPECT_EQ(callbacks_, std::vector<std::string>{}); }

  tray_host::TrayStatus tray_;
};

// "a" and "b" have a physical size and 2560 × 1440 pixels. "c" has 1920 × 1080 and no physical
// size, which is what the cases about unavailable sizes rely on.
std::vector<DisplayMetadata> three_displays() {
  return {test::display("a"), test::display("b"),
          test::display("c", 1920, 1080, std::nullopt, 300)};
}

// Takes the draft by value and returns it changed, so it can wrap a fixture call inside an
// initializer list.
GroupDraft referencing(GroupDraft draft, config::ReferenceSource source) {
  draft.reference_source = std::move(source);
  return draft;
}

// `active` is an index into `drafts`, while `index` is the expected selection within `ids`.
struct TargetCase {
  std::string_view name;
  std::vector<DisplayMetadata> displays;
  std::vector<GroupDraft> drafts;
  std::size_t active;
  StringList ids;
  StringList labels;
  int index;
  bool stream_only_selected;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class TargetChoicesTest : public ProjectionTest, public testing::WithParamInterface<TargetCase> {};

// Ids, labels and details are parallel lists, and stream-only is their last entry whatever the
// displays are.
TEST_P(TargetChoicesTest, OfferWhatTheActiveGroupMayMirrorOnto) {
  const TargetCase& c = GetParam();
  project_group_rows(window(), tray_, c.displays, c.drafts, c.active);
  EXPECT_EQ(window().get_target_choice_ids(), c.ids);
  EXPECT_EQ(window().get_target_choice_labels(), c.labels);
  EXPECT_EQ(window().get_target_choice_details().back(),
            "Stream only \u00b7 Create a virtual display");
  EXPECT_EQ(window().get_target_choice_index(), c.index);
  EXPECT_EQ(window().get_stream_only_selected(), c.stream_only_selected);
}

// The id that the stream-only entry carries among the display ids.
const std::string kStream = "__stream_only__";

// In the first case "b" is another group's target and "c" is the reference, so only "a" remains. A
// saved target without a display is added after the displays and before stream-only: three
// displays and "gone" give index 3. A draft with no target takes the first candidate, and with no
// displays that candidate is stream-only itself.
INSTANTIATE_TEST_SUITE_P(
    Drafts, TargetChoicesTest,
    testing::Values(TargetCase{"OthersTargetsAndTheReferenceLeftOut",
                               three_displays(),
                               {referencing(test::mirror_draft(0, "a"), test::display_source("c")),
                                test::mirror_draft(1, "b")},
                               0,
                               {"a", kStream},
                               {"Screen a", "Stream only"},
                               0,
                               false},
                    TargetCase{"OwnTargetOffered",
                               three_displays(),
                               {test::mirror_draft(0, "a"), test::mirror_draft(1, "b")},
                               1,
                               {"b", "c", kStream},
                               {"Screen b", "Screen c", "Stream only"},
                               0,
                               false},
                    TargetCase{"MissingSavedTargetIsUnavailable",
                               three_displays(),
                               {test::mirror_draft(0, "gone")},
                               0,
                               {"a", "b", "c", "gone", kStream},
                               {"Screen a", "Screen b", "Screen c", "Unavailable", "Stream only"},
                               3,
                               false},
                    TargetCase{"NoDisplaysKeepsTheSavedTarget",
                               {},
                               {test::mirror_draft(0, "gone")},
                               0,
                               {"gone", kStream},
                               {"Unavailable", "Stream only"},
                               0,
                               false},
                    TargetCase{"NoDisplaysNoTargetSelectsStreamOnly",
                               {},
                               {test::mirror_draft(0, std::nullopt)},
                               0,
                               {kStream},
                               {"Stream only"},
                               0,
                               true},
                    TargetCase{"NoTargetSelectsTheFirstCandidate",
                               three_displays(),
                               {test::mirror_draft(0, std::nullopt)},
                               0,
                               {"a", "b", "c", kStream},
                               {"Screen a", "Screen b", "Screen c", "Stream only"},
                               0,
                               false},
                    TargetCase{"StreamOnlyDraft",
                               three_displays(),
                               {test::stream_draft(0)},
                               0,
                               {"a", "b", "c", kStream},
                               {"Screen a", "Screen b", "Screen c", "Stream only"},
                               3,
                               true}));

// A saved target whose display is gone has to survive a read-back, or opening the window while a
// screen is unplugged would lose the choice.
TEST_F(ProjectionTest, UnavailableTargetDetailAndItsReadBack) {
  std::vector<GroupDraft> drafts{test::mirror_draft(0, "gone")};
  project_group_rows(window(), tray_, three_displays(), drafts, 0);
  EXPECT_EQ(window().get_target_choice_details(),
            (StringList{"Screen a \u00b7 2560 \u00d7 1440", "Screen b \u00b7 2560 \u00d7 1440",
                        "Screen c \u00b7 1920 \u00d7 1080 \u00b7 Size unavailable",
                        "Unavailable \u00b7 Saved target screen",
                        "Stream only \u00b7 Create a virtual display"}));
  // The selected entry is the unavailable one, and its id is read back like that of a connected
  // display.
  read_group_editor(window(), three_displays(), drafts, 0);
  EXPECT_EQ(drafts[0].saved_target_id, "gone");
  EXPECT_FALSE(drafts[0].stream_only);

  // Choosing stream-only drops the saved target.
  window().set_target_choice_index(4);
  // The list is a, b, c, gone, stream-only, so index 4 is the last entry.
  read_group_editor(window(), three_displays(), drafts, 0);
  EXPECT_TRUE(drafts[0].stream_only);
  EXPECT_FALSE(drafts[0].saved_target_id.has_value());
}

// The reference list leaves out the targets of the window and of the other groups, then ends with
// Manual. Reading the selection back must give the source that was projected, even one that is no
// longer a candidate.
TEST_F(ProjectionTest, ReferenceChoicesReadBackManualAndSavedIds) {
  const std::vector<DisplayMetadata> displays = three_displays();
  // "a" is the chosen target, "b" another group's: only "c" is a candidate.
  window().set_target_choice_ids({"a", kStream});
  window().set_target_choice_index(0);
  const std::vector<GroupDraft> drafts{test::mirror_draft(0, "a"), test::mirror_draft(1, "b")};

  // With "c" as the only candidate, Manual is at index 1.
  project_reference_choices(window(), displays, drafts, test::manual_source());
  EXPECT_EQ(window().get_reference_choice_labels(), (StringList{"Screen c", "Manual"}));
  EXPECT_EQ(window().get_reference_choice_index(), 1);
  EXPECT_EQ(selected_reference_source(window()), test::manual_source());

  // "a" is the chosen target and therefore no candidate. As the saved reference it still gets an
  // entry, marked unavailable, between the candidates and Manual, so the read-back returns "a" and
  // not some other display.
  project_reference_choices(window(), displays, drafts, test::display_source("a"));
  EXPECT_EQ(window().get_reference_choice_labels(),
            (StringList{"Screen c", "Unavailable", "Manual"}));
  EXPECT_EQ(window().get_reference_choice_details(),
            (StringList{"Screen c \u00b7 1920 \u00d7 1080 \u00b7 Size unavailable",
                        "Unavailable \u00b7 Saved reference screen",
                        "Manual \u00b7 Enter display geometry"}));
  EXPECT_EQ(window().get_reference_choice_index(), 1);
  EXPECT_EQ(selected_reference_source(window()), test::display_source("a"));

  // No saved source selects the first candidate, so reading back now gives "c" where there was
  // nothing before.
  project_reference_choices(window(), displays, drafts, std::nullopt);
  EXPECT_EQ(window().get_reference_choice_index(), 0);
  EXPECT_EQ(selected_reference_source(window()), test::display_source("c"));
  // An index beyond the two entries reads back as no source instead of reaching outside the list.
  window().set_reference_choice_index(5);
  EXPECT_EQ(selected_reference_source(window()), std::nullopt);

  project_reference_choices(window(), {}, {}, test::manual_source());
  EXPECT_EQ(window().get_reference_choice_labels(), (StringList{"Manual"}));
  EXPECT_EQ(window().get_reference_choice_details(),
            (StringList{"Manual \u00b7 Enter display geometry"}));
  EXPECT_EQ(window().get_reference_choice_index(), 0);
  EXPECT_EQ(selected_reference_source(window()), test::manual_source());
}

// `active` counts from zero, but `numbers` holds the card numbers as shown, which count from one.
struct CardsCase {
  std::string_view name;
  std::size_t count;
  std::size_t active;
  StringList numbers;
};

void PrintTo(const CardsCase& c, std::ostream* os) { *os << c.name; }

class GroupCardsTest : public ProjectionTest, public testing::WithParamInterface<CardsCase> {};

// Up to three cards are visible. The active group is in the middle unless it is at an end of the
// list, where the visible range shifts inwards.
TEST_P(GroupCardsTest, ShowTheActiveGroupInTheMiddleWherePossible) {
  const CardsCase& c = GetParam();
  std::vector<GroupDraft> drafts;
  for (std::size_t i = 0; i < c.count; ++i) {
    drafts.push_back(test::mirror_draft(static_cast<std::uint32_t>(i), std::nullopt));
    // Distinct labels, 20″, 21″ and so on, make a card that shows the wrong draft visible in the
    // comparison.
    drafts.back().diagonal_label = std::to_string(20 + i) + "\u2033";
  }
  project_group_window(window(), drafts, c.active);
  const StringList numbers = window().get_group_card_numbers();
  EXPECT_EQ(numbers, c.numbers);
  StringList labels;
  quick_access::IntList indices;
  for (const std::string& number : numbers) {
    // Turns the shown number back into a draft index: card "3" is draft 2. Names and indices are
    // then expected for the same draft, which keeps the three card lists aligned.
    const int p = std::stoi(number) - 1;
    labels.push_back(drafts[static_cast<std::size_t>(p)].diagonal_label);
    indices.push_back(p);
  }
  EXPECT_EQ(window().get_group_card_names(), labels);
  EXPECT_EQ(window().get_group_card_indices(), indices);
  EXPECT_EQ(window().get_active_group_index(), static_cast<int>(c.active));
  EXPECT_EQ(window().get_group_count(), static_cast<int>(c.count));
}

// With five groups and draft 4 active, a centred range would need a sixth group, so it moves back
// to cards 3, 4 and 5. Two groups are fewer than the three places, so both are shown.
INSTANTIATE_TEST_SUITE_P(Drafts, GroupCardsTest,
                         testing::Values(CardsCase{"FiveLastActive", 5, 4, {"3", "4", "5"}},
                                         CardsCase{"FiveFirstActive", 5, 0, {"1", "2", "3"}},
                                         CardsCase{"FiveMiddleActive", 5, 2, {"2", "3", "4"}},
                                         CardsCase{"Two", 2, 1, {"1", "2"}}));

// A mirror group on "b" with "a" as its reference, resolved as the reload leaves it.
std::vector<GroupDraft> resolved_mirror(const std::vector<DisplayMetadata>& displays) {
  // Draft 0 is a mirror group and draft 1 a 32-inch stream-only group, both with "a" as their
  // reference, so a test can use either kind as the active group.
  std::vector<GroupDraft> drafts{
      referencing(test::mirror_draft(0, "b"), test::display_source("a")),
      referencing(test::stream_draft(1, "32"), test::display_source("a"))};
  // The stream fields are changed before the drafts are resolved, so that resolving works from
  // these values.
  drafts[1].stream_refresh_text = "59.94";
  drafts[1].stream_aspect_index = 1;
  resolve_drafts_against_displays(drafts, displays);
  for (GroupDraft& draft : drafts) draft.diagonal_label = target_diagonal_label(draft, displays);
  return drafts;
}

// Projecting and reading back without an edit must be lossless for the active draft and must leave
// the other one alone. The loop makes the mirror group active first and the stream-only group
// second, since the two use different editor fields.
TEST_F(ProjectionTest, UnchangedWindowReadsBackEveryDraftAsItWas) {
  std::vector<DisplayMetadata> displays = three_displays();
  // 59940 mHz is 59.94 Hz, a rate that is no whole number and would show rounding on the way
  // through the window.
  displays[1].edid_refresh_millihz = 59940;
  for (std::size_t active = 0; active < 2; ++active) {
    std::vector<GroupDraft> drafts = resolved_mirror(displays);
    drafts[active].full_frame_copy = true;
    // The strategy index and the strategy inside the sizing are set together. The read-back is
    // compared on both, so they have to agree from the start.
    drafts[active].sizing_strategy = 1;
    drafts[active].sizing->strategy = config::SizingStrategy::RoundedScale;
    // A copy, because the read-back writes into the same vector that was projected.
    const std::vector<GroupDraft> before = drafts;
    project_group_rows(window(), tray_, displays, drafts, active);
    read_group_editor(window(), displays, drafts, active);
    for (std::size_t i = 0; i < drafts.size(); ++i) {
      EXPECT_EQ(drafts[i].stream_only, before[i].stream_only) << active << " " << i;
      EXPECT_EQ(drafts[i].saved_target_id, before[i].saved_target_id);
      EXPECT_EQ(drafts[i].stream_width_text, before[i].stream_width_text);
      EXPECT_EQ(drafts[i].stream_diagonal_text, before[i].stream_diagonal_text);
      EXPECT_EQ(drafts[i].stream_refresh_text, before[i].stream_refresh_text);
      EXPECT_EQ(drafts[i].stream_aspect_index, before[i].stream_aspect_index);
      EXPECT_EQ(drafts[i].reference_source, before[i].reference_source);
      EXPECT_EQ(drafts[i].reference_geometry, before[i].reference_geometry);
      EXPECT_EQ(drafts[i].sizing, before[i].sizing);
      EXPECT_EQ(drafts[i].sizing_strategy, before[i].sizing_strategy);
      EXPECT_EQ(drafts[i].full_frame_copy, before[i].full_frame_copy);
      EXPECT_EQ(drafts[i].high_performance_sampling, before[i].high_performance_sampling);
      EXPECT_EQ(drafts[i].diagonal_label, before[i].diagonal_label);
    }
  }
}

// The page for manual entry is never opened here, yet the texts are filled in and the read-back
// takes the geometry from them. 31.5 has to come back from its text as the same geometry, or the
// sizing would drift with each read.
TEST_F(ProjectionTest, ManualReferenceRoundTripsOutsideItsPage) {
  const std::vector<DisplayMetadata> displays = three_displays();
  std::vector<GroupDraft> drafts{referencing(test::mirror_draft(0, "b"), test::manual_source())};
  drafts[0].reference_geometry = test::manual_geometry(31.5);
  resolve_drafts_against_displays(drafts, displays);
  const std::vector<GroupDraft> before = drafts;
  project_group_rows(window(), tray_, displays, drafts, 0);
  EXPECT_EQ(window().get_manual_width_text(), "2560");
  EXPECT_EQ(window().get_manual_height_text(), "1440");
  EXPECT_EQ(window().get_manual_diagonal_text(), "31.5");
  EXPECT_EQ(window().get_manual_aspect_index(), 0);
  EXPECT_TRUE(window().get_manual_reference_selected());
  EXPECT_TRUE(window().get_reference_has_physical_size());
  read_group_editor(window(), displays, drafts, 0);
  EXPECT_EQ(drafts[0].reference_geometry, before[0].reference_geometry);
  EXPECT_EQ(drafts[0].sizing, before[0].sizing);
}

// An unset preference shows what the probe reports for this machine. Reading the untouched switch
// back must keep it unset; storing the shown value would turn a machine-dependent default into a
// saved choice.
TEST_F(ProjectionTest, UnsetHighPerformanceStaysUnsetUntilTheSwitchMoves) {
  // The answer depends on the machine, so the expectations below are relative to it and not to a
  // constant.
  const bool probed = gpu_sampling::probe_high_performance_sampling();
  std::vector<GroupDraft> drafts{test::mirror_draft(0, "a")};
  drafts[0].static_refresh = true;
  project_group_rows(window(), tray_, three_displays(), drafts, 0);
  EXPECT_EQ(window().get_high_performance_sampling_on(), probed);
  EXPECT_TRUE(window().get_static_refresh_on());
  EXPECT_FALSE(window().get_full_frame_copy_on());
  read_group_editor(window(), three_displays(), drafts, 0);
  EXPECT_FALSE(drafts[0].high_performance_sampling.has_value());

  // Moving the switch away from the probed value is what makes the preference explicit. From then
  // on the projection shows the stored value, no longer the probe's.
  window().set_high_performance_sampling_on(!probed);
  read_group_editor(window(), three_displays(), drafts, 0);
  EXPECT_EQ(drafts[0].high_performance_sampling, !probed);
  project_group_rows(window(), tray_, three_displays(), drafts, 0);
  EXPECT_EQ(window().get_high_performance_sampling_on(), !probed);
}

// Goes from stored texts to the editor, the summary and the planned mode, then to the suggestion
// for a blank field, and last to an error.
TEST_F(ProjectionTest, StreamEditorFieldsAndSummary) {
  std::vector<DisplayMetadata> displays = three_displays();
  std::vector<GroupDraft> drafts = resolved_mirror(displays);
  drafts[1].stream_width_text = "3840";
  drafts[1].stream_height_text = "2160";
  drafts[1].stream_aspect_index = 0;
  drafts[1].stream_orientation_index = 0;
  // The texts were changed after the drafts were resolved, so the sizing is stale until it is
  // rebuilt here. The expected resolution below is computed from that sizing.
  rebuild_draft_sizing(drafts, displays);
  project_group_rows(window(), tray_, displays, drafts, 1);
  EXPECT_EQ(window().get_stream_width_text(), "3840");
  EXPECT_EQ(window().get_stream_diagonal_text(), "32");
  EXPECT_EQ(window().get_stream_refresh_text(), "59.94");
  EXPECT_EQ(window().get_stream_aspect_index(), 0);
  EXPECT_EQ(window().get_stream_error_text(), "");
  // The expected resolution comes from the same calculation that the window uses, so this checks
  // how the mode is shown and not the arithmetic behind it.
  const auto mode = config::compute_virtual_mode(*drafts[1].sizing);
  ASSERT_TRUE(mode.has_value());
  const std::string resolution =
      std::to_string(mode->width) + " \u00d7 " + std::to_string(mode->height);
  EXPECT_EQ(window().get_stream_summary_title(), resolution);
  EXPECT_EQ(window().get_stream_summary_detail(), "59.94 Hz \u00b7 16:9 \u00b7 Landscape");
  EXPECT_EQ(window().get_planned_resolution_text(), resolution);
  EXPECT_EQ(window().get_planned_mode_text(), "Stream only \u00b7 Landscape \u00b7 59.94 Hz");

  // A blank width suggests the one derived from the height.
  window().set_stream_width_text(" ");
  // At 16:9 a height of 1080 gives 1080 × 16 / 9 = 1920. The width holds only a space, which
  // counts as blank.
  window().set_stream_height_text("1080");
  refresh_stream_screen_editor(window());
  EXPECT_EQ(window().get_stream_width_suggestion(), "1920");
  EXPECT_EQ(window().get_stream_width_completion(), "1920");

  window().set_stream_refresh_text("0");
  // The width is filled in again, so that the refresh rate of 0 is the only field in error.
  window().set_stream_width_text("3840");
  EXPECT_FALSE(refresh_stream_summary(window(), displays));
  EXPECT_EQ(window().get_stream_error_text(), "Refresh rate must be a positive number");
}

// The planned mode has three forms: a known refresh rate, a rate left to the driver, and the
// default texts when no mode can be computed.
TEST_F(ProjectionTest, PlannedModeTexts) {
  std::vector<DisplayMetadata> displays = three_displays();
  // The rate of "b", the target of group 0, reappears below as "59.94 Hz".
  displays[1].edid_refresh_millihz = 59940;
  std::vector<GroupDraft> drafts = resolved_mirror(displays);
  project_group_rows(window(), tray_, displays, drafts, 0);
  const auto mode = config::compute_virtual_mode(*drafts[0].sizing);
  ASSERT_TRUE(mode.has_value());
  const std::string resolution =
      std::to_string(mode->width) + " \u00d7 " + std::to_string(mode->height);
  EXPECT_EQ(window().get_planned_resolution_text(), resolution);
  EXPECT_EQ(window().get_geometry_title(), resolution);
  EXPECT_EQ(window().get_planned_mode_text(), "Planned \u00b7 59.94 Hz");
  EXPECT_EQ(window().get_status_detail(), "Ready to start");
  EXPECT_TRUE(window().get_geometry_ready());

  // The empty first member is the missing refresh rate. 5120 and 2880 become the title, and the
  // two factors of 1.5 become the hint with two decimals.
  config::CalculatedVirtualMode driver_refresh{std::nullopt, 5120, 2880, 3840, 2160, 1.5, 1.5};
  show_planned_geometry(window(), driver_refresh, true);
  EXPECT_EQ(window().get_planned_mode_text(), "Planned \u00b7 Driver refresh");
  EXPECT_EQ(window().get_geometry_title(), "5120 \u00d7 2880");
  EXPECT_EQ(window().get_geometry_hint(), "Scale 1.50\u00d7 \u00d7 1.50\u00d7");

  // Without a reference the default texts return.
  std::vector<GroupDraft> bare{test::mirror_draft(0, "b")};
  // The earlier mode is still in the window at this point, so the test also proves that a
  // projection without a mode overwrites the old texts and clears the ready flag.
  project_group_rows(window(), tray_, displays, bare, 0);
  EXPECT_FALSE(window().get_geometry_ready());
  EXPECT_EQ(window().get_planned_resolution_text(), "3840 \u00d7 2160");
  EXPECT_EQ(window().get_planned_mode_text(), "Driver \u00b7 240 Hz");
  EXPECT_EQ(window().get_geometry_title(), "Enter display measurements");
  EXPECT_EQ(window().get_geometry_hint(), "Enter pixels, diagonal inches, and aspect ratio");
}

// The input of the reference editor as typed, with the error it has to give. An empty error alone
// does not mean that a mode exists: a blank width is incomplete without being wrong.
struct EditorCase {
  std::string_view name;
  int target_index;  // into a, b, c (no physical size), stream only
  std::optional<config::ReferenceSource> reference;
  std::string width, height, diagonal;
  int sizing_index;
  std::string error;  // empty: the editor gives a mode
  // Also false when it is the target that has no size: the cases "TargetWithoutSize" and
  // "StreamOnlyWithoutDiagonal" expect false although their manual reference has a diagonal.
  bool reference_has_physical_size;
};

void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }

class ReferenceEditorTest : public ProjectionTest,
                            public testing::WithParamInterface<EditorCase> {};

// Sets the window up by hand instead of projecting a group, then runs the two refreshes. There are
// three outcomes: a mode with its scale as the hint, a blank field with the neutral title, or an
// error with "Check the values" and no hint.
TEST_P(ReferenceEditorTest, ShowsTheModeOrWhatIsMissing) {
  const EditorCase& c = GetParam();
  const std::vector<DisplayMetadata> displays = three_displays();
  window().set_target_choice_ids({"a", "b", "c", kStream});
  window().set_target_choice_index(c.target_index);
  // Index 3 is the stream-only entry. The flag is a property of its own, so it has to be set to
  // match the index.
  window().set_stream_only_selected(c.target_index == 3);
  // Leaves a stream-only target without a size, which the case "StreamOnlyWithoutDiagonal" depends
  // on.
  window().set_stream_diagonal_text("");
  project_reference_choices(window(), displays, {}, c.reference);
  window().set_manual_width_text(c.width);
  window().set_manual_height_text(c.height);
  window().set_manual_diagonal_text(c.diagonal);
  window().set_sizing_choice_index(c.sizing_index);
  refresh_reference_status(window(), displays);
  refresh_manual_reference_editor(window(), displays);

  EXPECT_EQ(window().get_reference_has_physical_size(), c.reference_has_physical_size);
  EXPECT_EQ(window().get_geometry_error_text(), c.error);
  // A blank width gives no error but is not ready either, so both conditions are needed.
  EXPECT_EQ(window().get_geometry_ready(), c.error.empty() && !c.width.empty());
  if (c.width.empty()) {
    EXPECT_EQ(window().get_geometry_title(), "Enter display measurements");
  } else if (!c.error.empty()) {
    EXPECT_EQ(window().get_geometry_title(), "Check the values");
    EXPECT_EQ(window().get_geometry_hint(), "");
  } else {
    EXPECT_TRUE(window().get_geometry_hint().starts_with("Scale ")) << window().get_geometry_hint();
  }
}

// With target index 0 the target is "a", so the first constant names the target itself, the second
// a usable display, and the third a display without a physical size.
const auto kReferenceA = test::display_source("a");
const auto kReferenceB = test::display_source("b");
const auto kReferenceC = test::display_source("c");
const auto kManualReference = test::manual_source();

// The limits are whole metric lengths: 0.39 inches is 9.9 mm and is refused, while 393.7 inches is
// 9999.98 mm, just under 10 m, and is accepted. Where a display is the reference, the manual
// fields hold "x": they must be ignored, and an attempt to parse them would give a different
// error. In "ReferenceIsTheTarget" the display "a" is no candidate, so it counts as not selected.
INSTANTIATE_TEST_SUITE_P(
    Editor, ReferenceEditorTest,
    testing::Values(
        EditorCase{"ManualComplete", 0, kManualReference, "2560", "1440", "27", 0, "", true},
        EditorCase{"ManualBlankIsSilentlyIncomplete", 0, kManualReference, "", "1440", "27", 0, "",
                   true},
        EditorCase{"ManualWidth", 0, kManualReference, "-1", "1440", "27", 0,
                   "Reference width must be a positive whole number", true},
        EditorCase{"ManualDiagonalNotANumber", 0, kManualReference, "2560", "1440", "big", 0,
                   "Reference diagonal must be a number in inches", true},
        EditorCase{"ManualDiagonalBelowTenMm", 0, kManualReference, "2560", "1440", "0.39", 0,
                   "Reference diagonal must be between 0.4 and 393.7 inches", true},
        EditorCase{"ManualDiagonalAtTheUpperBound", 0, kManualReference, "2560", "1440", "393.7", 0,
                   "", true},
        EditorCase{"TargetWithoutSize", 2, kManualReference, "2560", "1440", "27", 0,
                   "Target display physical size is unavailable; choose Manual or reconnect it "
                   "directly",
                   false},
        EditorCase{"StreamOnlyWithoutDiagonal", 3, kManualReference, "2560", "1440", "27", 0,
                   "Enter a valid diagonal in inches", false},
        EditorCase{"ReferenceDisplay", 0, kReferenceB, "x", "x", "x", 0, "", true},
        EditorCase{"ReferenceIsTheTarget", 0, kReferenceA, "x", "x", "x", 0,
                   "Reference display is not selected", false},
        EditorCase{"ReferenceWithoutSize", 0, kReferenceC, "x", "x", "x", 0,
                   "Reference display physical size is unavailable; choose Manual or reconnect "
                   "it directly",
                   false},
        EditorCase{"UnknownStrategy", 0, kManualReference, "2560", "1440", "27", 3,
                   "Choose a supported sizing strategy", true}));

// Target "c" has no physical size, so the calculation fails on both pages. Only the mapping page
// turns the failure into a notice, since the page for manual entry has its own error text.
TEST_F(ProjectionTest, RecalculatingTellsTheMappingPageWhatNeedsAttention) {
  const std::vector<DisplayMetadata> displays = three_displays();
  window().set_target_choice_ids({"a", "b", "c", kStream});
  window().set_target_choice_index(2);
  project_reference_choices(window(), displays, {}, test::manual_source());
  window().set_manual_width_text("2560");
  window().set_manual_height_text("1440");
  window().set_manual_diagonal_text("27");
  refresh_reference_status(window(), displays);

  window().set_active_page(QuickAccessPage::ManualReference);
  recalculate_geometry(window(), displays);
  EXPECT_EQ(window().get_notice_text(), "");

  window().set_active_page(QuickAccessPage::Mapping);
  recalculate_geometry(window(), displays);
  EXPECT_EQ(window().get_notice_text(), window().get_geometry_error_text());
  EXPECT_EQ(window().get_status_detail(), "Geometry calculation needs attention");

  // Target "b" has a size, so the same manual values now give a mode. The error goes, the status
  // returns to ready, and the resolution on the mapping page equals the geometry title.
  window().set_target_choice_index(1);
  recalculate_geometry(window(), displays);
  EXPECT_EQ(window().get_geometry_error_text(), "");
  EXPECT_EQ(window().get_status_detail(), "Ready to start");
  EXPECT_EQ(window().get_planned_mode_text(), "Planned \u00b7 240 Hz");
  EXPECT_EQ(window().get_planned_resolution_text(), window().get_geometry_title());
}

// Reads the row model through the property that QML sees. The result is null when the property
// holds no item model, so the caller has to check it.
QAbstractItemModel* rows_model(quick_access::QuickAccessWindow& window) {
  return qobject_cast<QAbstractItemModel*>(
      window.window().property("display_override_rows").value<QObject*>());
}

// An edit has to change one row in place. Rebuilding the model would replace the delegates, and
// with them the text field the user is typing in.
TEST_F(ProjectionTest, DisplayRowsRebuildAndEditInPlace) {
  std::vector<DisplayMetadata> displays = three_displays();
  // Only "a" has a stored override, so the other rows start with an empty diagonal.
  displays[0].override_diagonal_inches = 27;
  build_display_override_rows(window(), displays, false);
  auto rows = window().get_display_override_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].diagonal_text, "27");
  EXPECT_TRUE(window().get_displays_valid());

  QAbstractItemModel* model = rows_model(window());
  ASSERT_NE(model, nullptr);
  // The spies are attached after the first build, so they record only what the edit below emits.
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(model, &QAbstractItemModel::modelReset);
  // 0.1 inches is below the lower limit of 0.4. The text is kept as typed, the problem is shown in
  // the row, and the whole page becomes invalid.
  update_display_override_row(window(), displays, 1, "0.1", 2);
  const auto edited = window().get_display_override_rows();
  EXPECT_EQ(edited[1].diagonal_text, "0.1");
  EXPECT_EQ(edited[1].aspect_index, 2);
  EXPECT_EQ(edited[1].problem_text, "Diagonal must be between 0.4 and 393.7 inches");
  EXPECT_EQ(edited[0], rows[0]);
  EXPECT_EQ(edited[2], rows[2]);
  EXPECT_EQ(reset.count(), 0);
  ASSERT_GT(changed.count(), 0);
  for (const QList<QVariant>& signal : changed) {
    // The first two arguments of dataChanged are the top-left and bottom-right index, so both
    // being row 1 proves that no neighbour was reported as changed.
    EXPECT_EQ(signal.at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(signal.at(1).value<QModelIndex>().row(), 1);
  }
  EXPECT_FALSE(window().get_displays_valid());

  // A new display list keeps the typed row; reopening the page drops it.
  build_display_override_rows(window(), displays, true);
  // The last argument decides between keeping typed rows and reading them again from the displays.
  // Display "b" has no override, so the second build empties the field, and with the faulty text
  // gone the page is valid again.
  EXPECT_EQ(window().get_display_override_rows()[1].diagonal_text, "0.1");
  build_display_override_rows(window(), displays, false);
  EXPECT_EQ(window().get_display_override_rows()[1].diagonal_text, "");
  EXPECT_TRUE(window().get_displays_valid());

  // Edits of a missing row or a vanished display change nothing.
  const auto unchanged = window().get_display_override_rows();
  // Rows run from 0 to 2, so -1 and 3 lie just outside on either side. In the third call row 1
  // exists, but the list passed in has a single display, so there is nothing to edit it against.
  update_display_override_row(window(), displays, -1, "30", 0);
  update_display_override_row(window(), displays, 3, "30", 0);
  update_display_override_row(window(), {displays[0]}, 1, "30", 0);
  EXPECT_EQ(window().get_display_override_rows(), unchanged);
}

// While the load-failed flag is set, rebuilding valid rows must neither make the page valid nor
// replace the warning. Once the flag is cleared, the same field holds an ordinary save error,
// which the next update of the save state removes.
TEST_F(ProjectionTest, SaveStateKeepsTheLoadWarning) {
  window().set_displays_load_failed(true);
  window().set_displays_error("file is invalid");
  build_display_override_rows(window(), three_displays(), false);
  EXPECT_FALSE(window().get_displays_valid());
  EXPECT_EQ(window().get_displays_error(), "file is invalid");

  window().set_displays_load_failed(false);
  window().set_displays_error("Couldn\u2019t save");
  update_display_save_state(window());
  EXPECT_TRUE(window().get_displays_valid());
  EXPECT_EQ(window().get_displays_error(), "");
}

// Covers indices just outside the two drafts, then a real switch. A switch reads the editor into
// the old group, projects the new one and ends with a save, whose failure is reported but does not
// undo the switch.
TEST_F(ProjectionTest, ActivateGroupIgnoresIndicesOutsideTheDrafts) {
  UiSharedStart start;
  start.group_drafts = {test::mirror_draft(0, "a"), test::stream_draft(1)};
  const UiShared shared = make_ui_shared(std::move(start));
  vorn::test::ManualClock clock;
  ManualUiTimers timers(clock);
  // The context names the current thread as the UI thread and uses manual timers, so the test
  // drives everything itself.
  const UiContext context{shared, WindowHandle{}, std::this_thread::get_id(), &timers};
  *lock_display_metadata(shared) = three_displays();
  // The switch's closing save is refused without touching the store.
  window().set_config_load_failed(true);
  activate_group(window(), context, 0);
  EXPECT_EQ(window().get_target_choice_index(), 0);

  // With two drafts the valid indices are 0 and 1. Both calls must leave the active group and the
  // window as they were.
  activate_group(window(), context, -1);
  activate_group(window(), context, 2);
  EXPECT_EQ(*lock_active_group(shared), 0u);
  EXPECT_EQ(window().get_active_group_index(), 0);

  // Switching reads the editor into the old group first.
  window().set_static_refresh_on(true);
  // Group 1 is projected over the same switch that was just changed. Reading the editor afterwards
  // would lose the edit or give it to group 1, hence the two checks: group 0 has the value, and
  // the window shows that of group 1.
  activate_group(window(), context, 1);
  EXPECT_EQ(*lock_active_group(shared), 1u);
  EXPECT_EQ(window().get_active_group_index(), 1);
  EXPECT_TRUE(window().get_stream_only_selected());
  EXPECT_TRUE(lock_group_drafts(shared)->at(0).static_refresh);
  EXPECT_FALSE(window().get_static_refresh_on());
  EXPECT_EQ(window().get_notice_text(),
            "Couldn\u2019t save mapping groups: The saved configuration is invalid; reset or "
            "repair it before saving");
}

// The active profile is matched without regard to case, "WORK" against "Work", and the window gets
// the name as the profile list spells it.
TEST_F(ProjectionTest, ProfileRows) {
  config::ConfigProfiles profiles;
  profiles.active_profile = "WORK";
  profiles.profiles = {{"default", 1, {}}, {"Work", 3, {}}};
  project_profile_rows(window(), profiles);
  EXPECT_EQ(window().get_profile_rows(), (StringList{"default", "Work"}));
  EXPECT_EQ(window().get_active_profile_name(), "Work");
  EXPECT_EQ(window().get_max_profiles(), 3);
}

}  // namespace
}  // namespace vorn::ui
