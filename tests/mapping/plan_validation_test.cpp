/*
 * Checks the rules a list of mapping groups must meet before a session may start. Small builders
 * make requests that are valid by default, so each table row spoils just what it is about and
 * gives the exact error text, or an empty one when the plan is valid. One parameterized test runs
 * all the rows; a separate test covers the call that hands the checked list back.
 */
#include "mapping/plan_validation.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace vorn::mapping {
namespace {

using namespace config;

// 60 over 1 is 60 Hz, well inside the limits, so rows using it fail for some other reason or not
// at all.
constexpr VirtualMode kGoodMode{3840, 2160, 60, 1};

MappingGroupRequest request(std::uint32_t id, VirtualMode mode, MappingRoute route) {
  MappingGroupRequest group;
  group.id = id;
  group.mode = mode;
  group.route = std::move(route);
  return group;
}

// The mode comes last with a default, so that rows about targets can leave it out.
MappingGroupRequest mirror(std::uint32_t id, std::string target, VirtualMode mode = kGoodMode) {
  return request(id, mode, {MappingRoute::Mirror{std::move(target)}});
}

MappingGroupRequest stream(std::uint32_t id, VirtualMode mode = kGoodMode) {
  return request(id, mode, {MappingRoute::StreamOnly{}});
}

// Gives consecutive ids: 17 groups from 20 on are 20 to 36, all out of range, which shows that the
// count is judged first.
std::vector<MappingGroupRequest> stream_groups(std::uint32_t count, std::uint32_t first_id = 0) {
  std::vector<MappingGroupRequest> groups;
  for (std::uint32_t i = 0; i < count; ++i) groups.push_back(stream(first_id + i));
  return groups;
}

struct PlanCase {
  std::string_view name;
  std::vector<MappingGroupRequest> groups;
  std::string_view display;  // empty: valid
};

// Names the case in test listings.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class ValidateMappingPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ValidateMappingPlan, AcceptsOrReportsTheFirstFailingGroup) {
  const PlanCase& c = GetParam();
  auto result = validate_mapping_plan(c.groups);
  if (c.display.empty()) {
    // The text after the check is evaluated only if the check fails, so error() is not called on a
    // valid result.
    EXPECT_TRUE(result.has_value()) << result.error().to_display();
    return;
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_display(), c.display);
  // Nothing has been set up when a plan is refused, so there is no cleanup to miss, and trying the
  // same plan again cannot help.
  EXPECT_FALSE(result.error().cleanup_incomplete);
  EXPECT_FALSE(result.error().retryable);
}

// The refresh rate is the third mode value divided by the fourth: 1001/1 is just above the 1000 Hz
// limit, and 1/2 is 0.5 Hz, below the lower one. A target of only white space counts as empty, the
// wide space U+3000 included. For a duplicate id or target the later group is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValidateMappingPlan,
    ::testing::Values(
        PlanCase{"Empty", {}, "plan: at least one mapping group is required"},
        // The count is checked before any id.
        PlanCase{"Seventeen", stream_groups(17, 20),
                 "plan: at most 16 mapping groups are supported"},
        PlanCase{"SixteenStreamOnly", stream_groups(16), ""},
        PlanCase{"IdOutOfRange",
                 {stream(16)},
                 "group 16 plan: group id must be a connector index between 0 and 15"},
        PlanCase{"DuplicateId",
                 {stream(3), mirror(3, "a")},
                 "group 3 plan: mapping group id is duplicated"},
        PlanCase{"WidthZero",
                 {stream(1, {0, 10, 60, 1})},
                 "group 1 mode: virtual dimensions must be between 1 and 16384"},
        PlanCase{"TooFast",
                 {mirror(2, "a", {10, 10, 1001, 1})},
                 "group 2 mode: virtual refresh must not exceed 1000 Hz"},
        PlanCase{"TooSlow",
                 {mirror(2, "a", {10, 10, 1, 2})},
                 "group 2 mode: virtual refresh must be at least 1 Hz"},
        PlanCase{"BlankTarget",
                 {mirror(4, " \t\u3000")},
                 "group 4 plan: mirror target id must not be empty"},
        PlanCase{"TargetsDifferingInCase",
                 {mirror(0, "\\\\?\\DISPLAY#A"), mirror(1, "\\\\?\\display#a")},
                 "group 1 plan: a physical target may only belong to one mapping group"},
        // Surrounding white space makes another target; non-ASCII letters keep their case.
        PlanCase{"TargetsDifferingInSpace", {mirror(0, "a"), mirror(1, "a ")}, ""},
        PlanCase{"TargetsDifferingInNonAscii", {mirror(0, "\u00c9"), mirror(1, "\u00e9")}, ""},
        PlanCase{"TwoStreamOnly", {stream(0), stream(1)}, ""},
        // The first group's fault wins over a later group's.
        PlanCase{"FirstGroupFirst",
                 {stream(0, {0, 0, 0, 0}), stream(0)},
                 "group 0 mode: virtual dimensions must be between 1 and 16384"}),
    [](const ::testing::TestParamInfo<PlanCase>& p) { return std::string(p.param.name); });

TEST(ValidateGroupRequests, ReturnsTheListUnchangedWhenValid) {
  std::vector<MappingGroupRequest> groups{mirror(5, "b"), stream(1)};
  auto result = validate_group_requests(groups);
  ASSERT_TRUE(result.has_value());
  // Ids 5 and 1 come back in that order, so the list is not sorted on the way.
  EXPECT_EQ(*result, groups);
  EXPECT_EQ(validate_group_requests({}).error().stage, MappingStage::Plan);
}

}  // namespace
}  // namespace vorn::mapping
