/*
 * Checks validate_app_config on configurations built in memory, with no JSON involved. The helpers
 * start from valid parts and change one thing at a time, so an expected message points at one
 * rule, except in rows that combine faults to show which is reported first. One TEST_P runs the
 * table, taking an empty message as the sign of a valid configuration and otherwise comparing the
 * full error text. A last test covers how ConfigError renders itself.
 */
#include "config/config_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string_view>

#include "geometry_fixtures.h"

namespace vorn::config {
namespace {

GroupConfig group_of(std::uint32_t id, GroupRouteConfig route) {
  GroupConfig group;
  group.id = id;
  group.route = std::move(route);
  return group;
}

// A mirror group without a target is valid, and several of them do not conflict: the row with
// sixteen passes. A target consisting only of blanks is refused.
GroupConfig mirror_group(std::uint32_t id, std::optional<std::string> target = std::nullopt) {
  return group_of(id, {GroupRouteConfig::Mirror{std::move(target)}});
}

// A screen that passes validation, with the optional diagonal left unset. It has to stay valid, or
// its own fault could be reported in place of the one a row is testing.
StoredStreamScreenConfig good_screen() {
  StoredStreamScreenConfig screen;
  screen.width = 1920;
  screen.height = 1080;
  screen.refresh_millihz = 60000;
  screen.aspect_ratio = {16, 9};
  return screen;
}

GroupConfig stream_group(std::uint32_t id, StoredStreamScreenConfig screen = good_screen()) {
  return group_of(id, {GroupRouteConfig::StreamOnly{screen}});
}

// Applies the change to a fresh valid screen, so a lambda that sets only the width to 0 leaves the
// other fields within their limits.
StoredStreamScreenConfig screen_with(std::function<void(StoredStreamScreenConfig&)> change) {
  StoredStreamScreenConfig screen = good_screen();
  change(screen);
  return screen;
}

// Takes the diagonal in inches and leaves the remaining fields at their defaults. 0.3 inches is
// 7.62 mm and is refused; 27 inches is 685.8 mm and passes.
ManualReference manual(std::uint32_t width, std::uint32_t height, double inches) {
  ManualReference reference;
  reference.width = width;
  reference.height = height;
  reference.diagonal_inches = inches;
  return reference;
}

// Keeps the default version, which the validator accepts; a row needing another one sets it
// afterwards. An absent selection is valid too.
AppConfig config_of(std::vector<GroupConfig> groups,
                    std::optional<std::uint32_t> selected = std::nullopt) {
  AppConfig config;
  config.groups = std::move(groups);
  config.selected_group_id = selected;
  return config;
}

// Gives the groups consecutive ids. Sixteen from 0 use up the legal range of 0 to 15 and pass.
// Seventeen from 30 run up to 46, so every id is out of range as well, yet the count is what gets
// reported.
std::vector<GroupConfig> many_groups(std::uint32_t count, std::uint32_t first_id) {
  std::vector<GroupConfig> groups;
  for (std::uint32_t i = 0; i < count; ++i) groups.push_back(mirror_group(first_id + i));
  return groups;
}

// Changes only the alignment of a request that is otherwise valid: 3 is no power of two and is
// refused, 8 passes.
GroupConfig with_sizing(GroupConfig group, std::uint32_t alignment) {
  SizingRequest request = testing::valid_request();
  request.alignment = alignment;
  group.sizing = request;
  return group;
}

GroupConfig with_manual(GroupConfig group, ManualReference reference) {
  group.manual_reference = reference;
  return group;
}

GroupConfig with_reference(GroupConfig group, ReferenceSource source) {
  group.reference_source = std::move(source);
  return group;
}

struct ValidationCase {
  std::string_view name;
  AppConfig config;
  std::string_view message;  // empty: valid
};

// Names the case in test listings.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class ValidateAppConfig : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidateAppConfig, AcceptsOrNamesTheFirstBrokenRule) {
  const ValidationCase& c = GetParam();
  auto result = validate_app_config(c.config);
  // The streamed error text is evaluated only if the check fails, so error() is not called on a
  // result that holds a value.
  if (c.message.empty())
    EXPECT_TRUE(result.has_value()) << result.error().message;
  else
    EXPECT_EQ(result.error().message, c.message) << c.name;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Breaks two rules, since it has no groups either. Expecting the version message shows that the
// version is checked before the group count.
AppConfig version_one() {
  AppConfig config = config_of({});
  config.version = 1;
  return config;
}

// Targets that differ only in letter case are a conflict, and the message quotes the later group's
// spelling. Blanks are not trimmed for that comparison, so "a" and "a " are two targets. A
// no-break space counts as blank in a reference display id. Stream diagonals are given in inches
// but limited in millimetres: 400 inches is 10160 mm, above the limit of 10000. A faulty manual
// reference is reported without its group id, whereas stream and sizing faults name the group.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValidateAppConfig,
    ::testing::Values(
        ValidationCase{"Default", default_app_config(), ""},
        ValidationCase{"VersionFirst", version_one(), "refusing unsupported config version 1"},
        ValidationCase{"NoGroups", config_of({}),
                       "configuration must contain at least one mapping group"},
        // The count wins over every group's own faults.
        ValidationCase{"SeventeenGroups", config_of(many_groups(17, 30)),
                       "configuration may contain at most 16 mapping groups"},
        ValidationCase{"SixteenGroups", config_of(many_groups(16, 0)), ""},
        ValidationCase{"IdAbove15", config_of({mirror_group(16)}),
                       "mapping group id 16 must be between 0 and 15"},
        ValidationCase{"BlankTarget", config_of({mirror_group(2, "   ")}),
                       "mapping group 2 has an empty target id"},
        ValidationCase{"StreamWidthZero",
                       config_of({stream_group(1, screen_with([](auto& s) { s.width = 0; }))}),
                       "mapping group 1 stream dimensions must be between 1 and 16384"},
        ValidationCase{"StreamHeight16385",
                       config_of({stream_group(1, screen_with([](auto& s) { s.height = 16385; }))}),
                       "mapping group 1 stream dimensions must be between 1 and 16384"},
        // Only the first fault of a screen is reported.
        ValidationCase{"StreamDimensionsBeforeRefresh",
                       config_of({stream_group(1, screen_with([](auto& s) {
                                                 // Width 0 and refresh 5 each break a rule; the
                                                 // dimensions are checked first.
                                                 s.width = 0;
                                                 s.refresh_millihz = 5;
                                               }))}),
                       "mapping group 1 stream dimensions must be between 1 and 16384"},
        ValidationCase{"StreamLimitsPass",
                       config_of({stream_group(0, screen_with([](auto& s) {
                                                 // The two screens cross the limits: smallest width,
                                                 // largest height and slowest refresh, then the
                                                 // reverse. The ratio stays 16:9 even at 1 by 16384
                                                 // pixels and passes, so it is not compared with the
                                                 // size.
                                                 s.width = 1;
                                                 s.height = 16384;
                                                 s.refresh_millihz = 1000;
                                               })),
                                  stream_group(1, screen_with([](auto& s) {
                                                 s.width = 16384;
                                                 s.height = 1;
                                                 s.refresh_millihz = 1000000;
                                               }))}),
                       ""},
        ValidationCase{
            "StreamRefresh999",
            config_of({stream_group(3, screen_with([](auto& s) { s.refresh_millihz = 999; }))}),
            "mapping group 3 stream refresh must be between 1000 and 1000000 millihertz"},
        ValidationCase{
            "StreamRefresh1000001",
            config_of({stream_group(3, screen_with([](auto& s) { s.refresh_millihz = 1000001; }))}),
            "mapping group 3 stream refresh must be between 1000 and 1000000 millihertz"},
        ValidationCase{"StreamAspect", config_of({stream_group(3, screen_with([](auto& s) {
                                                                 // One zero is enough for a refusal, although the
                                                                 // other part is positive.
                                                                 s.aspect_ratio = {16, 0};
                                                               }))}),
                       "mapping group 3 stream aspect ratio dimensions must be positive"},
        ValidationCase{
            "StreamDiagonal27",
            config_of({stream_group(3, screen_with([](auto& s) { s.diagonal_inches = 27; }))}), ""},
        ValidationCase{
            "StreamDiagonalTooSmall",
            config_of({stream_group(3, screen_with([](auto& s) { s.diagonal_inches = 0.3; }))}),
            "mapping group 3 stream diagonal must be between 10 and 10000 millimetres"},
        ValidationCase{
            "StreamDiagonalTooLarge",
            config_of({stream_group(3, screen_with([](auto& s) { s.diagonal_inches = 400; }))}),
            "mapping group 3 stream diagonal must be between 10 and 10000 millimetres"},
        ValidationCase{
            "StreamDiagonalInfinite",
            config_of({stream_group(3, screen_with([](auto& s) { s.diagonal_inches = kInf; }))}),
            "mapping group 3 stream diagonal must be between 10 and 10000 millimetres"},
        ValidationCase{
            "BlankReferenceDisplay",
            config_of({with_reference(mirror_group(4), {ReferenceSource::Display{"\u00a0"}})}),
            "mapping group 4 has an empty reference display id"},
        ValidationCase{"ManualReferenceSourcePasses",
                       config_of({with_reference(mirror_group(4), {ReferenceSource::Manual{}})}),
                       ""},
        ValidationCase{"SizingFault", config_of({with_sizing(mirror_group(5), 3)}),
                       "mapping group 5 has invalid sizing parameters: alignment must be a power "
                       "of two between 1 and 256"},
        ValidationCase{"SizingPasses", config_of({with_sizing(mirror_group(5), 8)}), ""},
        ValidationCase{"ManualHeightZero",
                       config_of({with_manual(mirror_group(6), manual(2560, 0, 27))}),
                       "invalid manual reference measurements"},
        ValidationCase{"ManualDiagonalTooSmall",
                       config_of({with_manual(mirror_group(6), manual(2560, 1440, 0.3))}),
                       "invalid manual reference measurements"},
        ValidationCase{"ManualPasses",
                       config_of({with_manual(mirror_group(6), manual(16384, 1, 27))}), ""},
        ValidationCase{"DuplicateId", config_of({mirror_group(3), stream_group(3)}),
                       "mapping group id 3 is duplicated"},
        // A group's own faults come before its comparison with earlier groups.
        ValidationCase{"OwnFaultBeforeDuplicate",
                       config_of({mirror_group(0), with_sizing(mirror_group(0), 3)}),
                       "mapping group 0 has invalid sizing parameters: alignment must be a power "
                       "of two between 1 and 256"},
        ValidationCase{"EarlierGroupFirst",
                       config_of({with_sizing(mirror_group(0), 3), mirror_group(0)}),
                       "mapping group 0 has invalid sizing parameters: alignment must be a power "
                       "of two between 1 and 256"},
        ValidationCase{"SharedTargetInOtherCase",
                       config_of({mirror_group(0, "\\\\?\\DISPLAY#Abc"),
                                  mirror_group(1, "\\\\?\\display#aBC")}),
                       "mirror target \\\\?\\display#aBC belongs to more than one mapping group"},
        ValidationCase{"TargetsDifferingByTrailingBlank",
                       config_of({mirror_group(0, "a"), mirror_group(1, "a ")}), ""},
        ValidationCase{"MirrorAndStreamNeverConflict",
                       config_of({mirror_group(0, "a"), stream_group(1), mirror_group(2)}), ""},
        ValidationCase{"SelectedMissing", config_of({mirror_group(0), mirror_group(1)}, 5),
                       "selected mapping group id 5 does not exist"},
        ValidationCase{"SelectedPresent", config_of({mirror_group(0), mirror_group(1)}, 1), ""},
        ValidationCase{"NoSelection", config_of({mirror_group(0)}), ""}),
    testing::case_name<ValidationCase>);

// The display form keeps the tab as it is. The debug form adds the type name and quotes and
// escapes the tab, so its text holds a backslash and a t.
TEST(ConfigError, RendersTheMessageAndItsWrapperForm) {
  ConfigError error{"a\tb"};
  EXPECT_EQ(error.to_display(), "a\tb");
  EXPECT_EQ(error.to_debug(), "ConfigError(\"a\\tb\")");
}

}  // namespace
}  // namespace vorn::config
