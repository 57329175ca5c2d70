/*
 * Checks the path from an edited draft to something that can be stored or started.
 * validate_group_draft takes one draft and its output number and gives a configuration with mode
 * and rotation, or a message for the user. From there group_config_from_validated produces what
 * the store keeps, and build_mapping_requests turns a whole list into requests after checks that
 * need more than one group or that only matter at start. A draft can therefore be valid for saving
 * and still be refused for mapping.
 */
#include "ui/projection/group_validation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/draft_fixtures.h"

namespace vorn::ui {
namespace {

using config::VirtualMode;

// A 27-inch reference onto a 27-inch 3840 x 2160 target: 2560 x 1440 at matched size.
config::SizingRequest matched_sizing(std::optional<std::uint32_t> refresh) {
  config::SizingRequest sizing;
  sizing.reference = test::manual_geometry(27);
  sizing.target = test::manual_geometry(27);
  // The fixture's geometry is 2560 x 1440, so the target's pixels are replaced. With equal
  // diagonals the reference fills the target exactly, and the mode keeps the reference's pixel
  // count.
  sizing.target.native_pixels = {3840, 2160};
  sizing.target.rotation = config::Rotation::Deg180;  // no axis swap: the same mode
  sizing.preferred_refresh_millihz = refresh;
  return sizing;
}

// A case with a message expects failure, and its `mode` is not looked at. In a valid case an empty
// `mode` is itself the expected result, and `rotation` counts only when there is a mode.
struct DraftCase {
  std::string_view name;
  GroupDraft draft;
  std::uint32_t output_number = 1;
  std::string message;  // empty: valid
  std::optional<VirtualMode> mode;
  config::Rotation rotation = config::Rotation::Deg0;
};

void PrintTo(const DraftCase& c, std::ostream* os) { *os << c.name; }

class DraftValidation : public testing::TestWithParam<DraftCase> {};

TEST_P(DraftValidation, GivesTheModeOrTheNumberedMessage) {
  const DraftCase& c = GetParam();
  const auto validated = validate_group_draft(c.draft, c.output_number);
  if (!c.message.empty()) {
    ASSERT_FALSE(validated.has_value());
    EXPECT_EQ(validated.error(), c.message);
    // The checks below read the validated value, which does not exist after a failure.
    return;
  }
  // The streamed part is evaluated only if the assertion fails, so error() is not read from a
  // successful result.
  ASSERT_TRUE(validated.has_value()) << validated.error();
  EXPECT_EQ(validated->mode, c.mode);
  if (c.mode) {
    EXPECT_EQ(validated->rotation, c.rotation);
  }
}

// Drafts are taken and returned by value, so these helpers can be nested inside the case table.
GroupDraft with_sizing(GroupDraft draft, config::SizingRequest sizing) {
  draft.sizing = std::move(sizing);
  return draft;
}
GroupDraft with_refresh(GroupDraft draft, std::string refresh) {
  draft.stream_refresh_text = std::move(refresh);
  return draft;
}

config::SizingRequest zero_pixel_reference() {
  config::SizingRequest sizing = matched_sizing(std::nullopt);
  // One zero dimension is enough to make the geometry invalid.
  sizing.reference.native_pixels = {0, 1440};
  return sizing;
}

// Refresh is a reduced fraction in hertz: 59940 millihertz is 59940/1000, or 2997/50. A mirror
// takes refresh and rotation from its sizing and runs at 240 when no refresh is preferred. A
// stream-only draft uses its own fields, so "59.94" beats the sizing's 60000 and 0 degrees beats
// its 180. In the last case both the geometry and the refresh text are bad, and the geometry is
// reported.
INSTANTIATE_TEST_SUITE_P(
    Drafts, DraftValidation,
    testing::Values(
        DraftCase{"MirrorWithoutSizingRunsAtTheDriverDefault", test::mirror_draft(0, "a"), 1, "",
                  VirtualMode{3840, 2160, 240, 1}},
        DraftCase{"MirrorWithoutTargetIsStillValid", test::mirror_draft(0, std::nullopt), 1, "",
                  VirtualMode{3840, 2160, 240, 1}},
        DraftCase{"MirrorRefreshFromTheSizing",
                  with_sizing(test::mirror_draft(0, "a"), matched_sizing(59940)), 1, "",
                  VirtualMode{2560, 1440, 2997, 50}, config::Rotation::Deg180},
        DraftCase{"MirrorWithoutPreferredRefreshRuns240",
                  with_sizing(test::mirror_draft(0, "a"), matched_sizing(std::nullopt)), 1, "",
                  VirtualMode{2560, 1440, 240, 1}, config::Rotation::Deg180},
        DraftCase{"StreamOnlyTakesItsOwnRefreshAndRotation",
                  with_sizing(with_refresh(test::stream_draft(0), "59.94"), matched_sizing(60000)),
                  1, "", VirtualMode{2560, 1440, 2997, 50}},
        DraftCase{"StreamOnlyWithoutSizingHasNoMode", test::stream_draft(0), 1, "", std::nullopt},
        DraftCase{"BadRefreshNamesItsOutput", with_refresh(test::stream_draft(0), "abc"), 2,
                  "Output 2: Refresh rate must be a positive number", std::nullopt},
        DraftCase{"GeometryFailureBeforeTheScreen",
                  with_sizing(with_refresh(test::stream_draft(0), "abc"), zero_pixel_reference()),
                  3, "Output 3 geometry: display pixel dimensions must be non-zero",
                  std::nullopt}));

// A sizing brings its own reference and strategy, so the group stores these two separately only
// while it has no sizing. Loading follows the same precedence.
TEST(StoredGroup, KeepsTheManualReferenceOnlyWithoutASizing) {
  GroupDraft draft = test::mirror_draft(4, "a");
  draft.reference_source = test::manual_source();
  draft.reference_geometry = test::manual_geometry(27);
  draft.sizing_strategy = 2;
  draft.high_performance_sampling = false;
  draft.static_refresh = true;

  const auto unsized = validate_group_draft(draft, 1);
  ASSERT_TRUE(unsized.has_value());
  const config::GroupConfig stored = group_config_from_validated(*unsized);
  EXPECT_EQ(stored.id, 4u);
  EXPECT_EQ(stored.route, (config::GroupRouteConfig{config::GroupRouteConfig::Mirror{"a"}}));
  EXPECT_EQ(stored.rendering, (config::RenderingOptions{false, false, true}));
  ASSERT_TRUE(stored.manual_reference.has_value());
  EXPECT_EQ(stored.manual_reference->width, 2560u);
  EXPECT_EQ(stored.manual_reference->height, 1440u);
  // The draft's geometry comes from a 27-inch helper and is converted back to inches for storage,
  // so the comparison allows for rounding.
  EXPECT_NEAR(stored.manual_reference->diagonal_inches, 27.0, 1e-9);
  EXPECT_EQ(stored.manual_reference->aspect_ratio, (config::AspectRatio{16, 9}));
  EXPECT_EQ(stored.sizing_strategy, config::SizingStrategy::IntegerScale);
  EXPECT_FALSE(stored.sizing.has_value());

  draft.sizing = matched_sizing(std::nullopt);
  const auto sized = validate_group_draft(draft, 1);
  ASSERT_TRUE(sized.has_value());
  EXPECT_FALSE(sized->config.manual_reference.has_value());
  EXPECT_FALSE(sized->config.sizing_strategy.has_value());
  // The sizing is stored just as the draft holds it.
  EXPECT_EQ(sized->config.sizing, draft.sizing);
}

TEST(StoredGroup, StreamOnlyKeepsItsParsedScreen) {
  GroupDraft draft = test::stream_draft(1, "31.5");
  // Preset 1 is 16:10, although the screen's 3840 x 2160 pixels are 16:9. The stored ratio follows
  // the user's choice and is not worked out from the pixels.
  draft.stream_aspect_index = 1;
  const auto validated = validate_group_draft(draft, 1);
  ASSERT_TRUE(validated.has_value());
  const auto* stream =
      std::get_if<config::GroupRouteConfig::StreamOnly>(&validated->config.route.value);
  // get_if gives null when the route is not stream-only, so the test has to stop here before
  // reading the screen.
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->screen, (config::StoredStreamScreenConfig{
                                3840, 2160, 31.5, 60000, {16, 10}, config::Rotation::Deg0}));
}

// Prepares the input for build_mapping_requests. Output numbers are positions counted from 1 and
// have nothing to do with group ids. A draft that fails is reported and left out; EXPECT is used
// because ASSERT cannot return from a function with a result.
std::vector<ValidatedGroup> validated(const std::vector<GroupDraft>& drafts) {
  std::vector<ValidatedGroup> groups;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    auto group = validate_group_draft(drafts[i], static_cast<std::uint32_t>(i + 1));
    EXPECT_TRUE(group.has_value()) << group.error();
    if (group) groups.push_back(std::move(*group));
  }
  return groups;
}

// Each draft here passes validation by itself; `message` is the reason the list as a whole is
// refused.
struct RequestsCase {
  std::string_view name;
  std::vector<GroupDraft> drafts;
  std::string message;
};

void PrintTo(const RequestsCase& c, std::ostream* os) { *os << c.name; }

class MappingRequests : public testing::TestWithParam<RequestsCase> {};

TEST_P(MappingRequests, RefuseWhatCannotStart) {
  const auto requests = build_mapping_requests(validated(GetParam().drafts));
  ASSERT_FALSE(requests.has_value());
  EXPECT_EQ(requests.error(), GetParam().message);
}

// Missing pieces are reported by output number, plan conflicts by group id: the clash in the third
// case names group 5, not Output 2. Targets "a" and "A" count as the same screen. The stream-only
// draft has no sizing, so it validated without a mode and has nothing to start with.
INSTANTIATE_TEST_SUITE_P(
    Plans, MappingRequests,
    testing::Values(
        RequestsCase{"MirrorWithoutTarget",
                     {test::mirror_draft(0, "a"), test::mirror_draft(1, std::nullopt)},
                     "Choose a target screen for Output 2"},
        RequestsCase{"StreamOnlyWithoutReference",
                     {test::stream_draft(0)},
                     "Configure streaming screen geometry and a reference display for Output 1"},
        RequestsCase{"SharedTargetFailsThePlanCheck",
                     {test::mirror_draft(0, "a"), test::mirror_draft(5, "A")},
                     "group 5 plan: a physical target may only belong to one mapping group"},
        RequestsCase{"DuplicatedId",
                     {test::mirror_draft(3, "a"), test::mirror_draft(3, "b")},
                     "group 3 plan: mapping group id is duplicated"}));

TEST(MappingRequests, CarryModeRotationRenderingAndRoute) {
  GroupDraft mirror = with_sizing(test::mirror_draft(2, "a"), matched_sizing(60000));
  mirror.full_frame_copy = true;
  GroupDraft stream = with_sizing(test::stream_draft(7), matched_sizing(60000));
  // Index 3 is 270 degrees and must win over the 180 degrees in the sizing's target.
  stream.stream_orientation_index = 3;
  const auto requests = build_mapping_requests(validated({mirror, stream}));
  ASSERT_TRUE(requests.has_value()) << requests.error();
  ASSERT_EQ(requests->size(), 2u);
  // Sampling was not set on the draft, so it stays empty in the request and is not turned into
  // true or false. The 60000 millihertz reduce to 60/1, and the mirror takes its 180 degrees from
  // the sizing.
  EXPECT_EQ((*requests)[0], (config::MappingGroupRequest{2,
                                                         {std::nullopt, true, false},
                                                         VirtualMode{2560, 1440, 60, 1},
                                                         config::Rotation::Deg180,
                                                         {config::MappingRoute::Mirror{"a"}}}));
  // Requests keep the order of the drafts and carry their group ids. The rotation travels beside
  // the mode, which stays 2560 x 1440 even at 270 degrees.
  EXPECT_EQ((*requests)[1], (config::MappingGroupRequest{7,
                                                         {},
                                                         VirtualMode{2560, 1440, 60, 1},
                                                         config::Rotation::Deg270,
                                                         {config::MappingRoute::StreamOnly{}}}));
}

}  // namespace
}  // namespace vorn::ui
