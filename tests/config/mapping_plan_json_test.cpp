/*
 * Checks which JSON texts are read as a mapping plan and what message the others are refused with.
 * The helpers wrap a fragment outward, from route to group to plan, so a case spells out little
 * more than the part it varies. Accepted forms are compared with values built in code, and
 * refusals by message text alone. The last test adds the line and column.
 */
#include "config/mapping_plan_json.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "geometry_fixtures.h"

namespace vorn::config {
namespace {

// Stands in for the mode wherever the mode is not under test. mirror_request holds the same four
// numbers in C++, so the two must change together.
constexpr std::string_view kMode =
    R"({"width":3840,"height":2160,"refresh_numerator":60,"refresh_denominator":1})";

// `group` is inserted as raw JSON and need not be an object: the refusal cases pass `5` and `[1]`.
std::string plan_with_group(std::string_view group) {
  return R"({"groups":[)" + std::string(group) + "]}";
}

// `extra` lands after the route and must start with a comma, as in `,"rotation":"deg0"`.
std::string group_with_route(std::string_view route, std::string_view extra = "") {
  return R"({"id":1,"mode":)" + std::string(kMode) + R"(,"route":)" + std::string(route) +
         std::string(extra) + "}";
}

std::string plan_with_route(std::string_view route) {
  return plan_with_group(group_with_route(route));
}

// Leaves rendering and rotation at their initial values, which is what the parser has to supply
// when a document omits those keys.
MappingGroupRequest mirror_request(std::string target) {
  MappingGroupRequest request;
  request.id = 1;
  request.mode = {3840, 2160, 60, 1};
  request.route.value = MappingRoute::Mirror{std::move(target)};
  return request;
}

TEST(ParseMappingPlan, DefaultsRenderingAndRotation) {
  auto plan = parse_mapping_plan(plan_with_route(R"({"kind":"mirror","target":"a"})"));
  ASSERT_TRUE(plan.has_value()) << plan.error().to_display();
  ASSERT_EQ(plan->groups.size(), 1u);
  EXPECT_EQ(plan->groups[0], mirror_request("a"));
}

struct SameCase {
  std::string_view name;
  // Owned, because the helpers return temporary strings that a view would outlive; `name` can be a
  // view since it refers to a literal.
  std::string document;
};

// Gives gtest a readable text for the parameter instead of a dump of its bytes. The test name
// itself comes from case_name.
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class ParseMappingPlanForms : public ::testing::TestWithParam<SameCase> {};

// Each form reads as the plan of one mirror group 1 onto "a" at 3840x2160, 60 Hz.
TEST_P(ParseMappingPlanForms, ReadLikeTheMinimalPlan) {
  auto plan = parse_mapping_plan(GetParam().document);
  ASSERT_TRUE(plan.has_value()) << plan.error().to_display();
  MappingPlan expected;
  expected.groups = {mirror_request("a")};
  EXPECT_EQ(*plan, expected);
}

// TargetBeforeKind shows that the tag may come after the field it governs. Positional replaces
// objects by arrays: the outer array is the plan, its one element is the list of groups, and a
// group lists id, rendering, mode, rotation and route in that order. There `{}` leaves rendering
// at its defaults, and a null sampling switch does the same. Unknown keys are skipped in the plan,
// group, mode and route.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseMappingPlanForms,
    ::testing::Values(
        SameCase{"TargetBeforeKind", plan_with_route(R"({"target":"a","kind":"mirror"})")},
        SameCase{"SamplingNull",
                 plan_with_group(group_with_route(
                     R"({"kind":"mirror","target":"a"})",
                     R"(,"rendering":{"high_performance_sampling":null},"rotation":"deg0")"))},
        SameCase{
            "UnknownKeysEverywhere",
            R"({"note":[1,{"x":null}],"groups":[{"id":1,"extra":true,"mode":{"width":3840,"height":2160,"refresh_numerator":60,"refresh_denominator":1,"hz":60},"route":{"kind":"mirror","target":"a","label":{}}}]})"},
        SameCase{"Positional", R"([[[1,{},[3840,2160,60,1],"deg0",["mirror","a"]]]])"},
        SameCase{"PositionalRoute", plan_with_route(R"(["mirror","a"])")}),
    testing::case_name<SameCase>);

TEST(ParseMappingPlan, ReadsAnEmptyPlanAndAStreamOnlyRouteWithoutItsTarget) {
  auto empty = parse_mapping_plan(R"({"groups":[]})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->groups.empty());
  // A stream-only route has no place for a target, so the key is accepted and dropped rather than
  // refused.
  auto stream = parse_mapping_plan(plan_with_route(R"({"target":"a","kind":"stream_only"})"));
  ASSERT_TRUE(stream.has_value()) << stream.error().to_display();
  EXPECT_EQ(stream->groups[0].route, MappingRoute{MappingRoute::StreamOnly{}});
}

struct RefusalCase {
  std::string_view name;
  std::string document;
  std::string_view message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ParseMappingPlanRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ParseMappingPlanRefusal, NamesWhatIsWrong) {
  auto plan = parse_mapping_plan(GetParam().document);
  ASSERT_FALSE(plan.has_value()) << GetParam().document;
  // message() leaves out the position, so these texts do not depend on how a document is laid out.
  // The document is printed on failure because the message alone does not show the input.
  EXPECT_EQ(plan.error().message(), GetParam().message) << GetParam().document;
}

// The id and the route are valid here, so the mode is the one thing left to refuse. `mode` is raw
// JSON and may also be `null` or an array.
std::string with_mode(std::string_view mode) {
  return plan_with_group(R"({"id":1,"route":{"kind":"stream_only"},"mode":)" + std::string(mode) +
                         "}");
}

// LoneIdArray has one element but reports length 2: rendering, at index 1, may be absent, so the
// first gap that counts is the mode at index 2. MirrorArrayWithoutTarget reports 0 because the tag
// is taken off before the rest is counted. With mode and route both missing, mode is named, as it
// comes first. ModeAsExponent fails although 1e3 is whole, since an exponent makes a float.
// 4294967296 is one above the largest u32. Rendering refuses unknown keys, unlike the records
// around it.
INSTANTIATE_TEST_SUITE_P(
    Documents, ParseMappingPlanRefusal,
    ::testing::Values(
        RefusalCase{"Empty", "", "EOF while parsing a value"},
        RefusalCase{"ByteOrderMark", "\xEF\xBB\xBF{\"groups\":[]}", "expected value"},
        RefusalCase{"Trailing", R"({"groups":[]}x)", "trailing characters"},
        RefusalCase{"NoGroups", "{}", "missing field `groups`"},
        RefusalCase{"GroupsNull", R"({"groups":null})", "invalid type: null, expected a sequence"},
        RefusalCase{"NotAPlan", R"("plan")",
                    "invalid type: string \"plan\", expected struct MappingPlan"},
        RefusalCase{"EmptyPlanArray", "[]",
                    "invalid length 0, expected struct MappingPlan with 1 element"},
        RefusalCase{"GroupNotARecord", plan_with_group("5"),
                    "invalid type: integer `5`, expected struct MappingGroupRequest"},
        RefusalCase{"GroupWithoutModeOrRoute", plan_with_group(R"({"id":1})"),
                    "missing field `mode`"},
        RefusalCase{
            "GroupWithoutId",
            plan_with_group(R"({"mode":)" + std::string(kMode) + R"(,"route":["stream_only"]})"),
            "missing field `id`"},
        RefusalCase{"LoneIdArray", plan_with_group("[1]"),
                    "invalid length 2, expected struct MappingGroupRequest with 5 elements"},
        RefusalCase{"RenderingUnknownKey",
                    plan_with_group(group_with_route(R"({"kind":"stream_only"})",
                                                     R"(,"rendering":{"mode":1})")),
                    "unknown field `mode`, expected one of `high_performance_sampling`, "
                    "`full_frame_copy`, `static_refresh`"},
        RefusalCase{
            "RenderingNotARecord",
            plan_with_group(group_with_route(R"({"kind":"stream_only"})", R"(,"rendering":5)")),
            "invalid type: integer `5`, expected struct RenderingOptions"},
        RefusalCase{"RenderingSwitchNotABoolean",
                    plan_with_group(group_with_route(R"({"kind":"stream_only"})",
                                                     R"(,"rendering":{"static_refresh":1})")),
                    "invalid type: integer `1`, expected a boolean"},
        RefusalCase{"RotationUnknown",
                    plan_with_group(group_with_route(R"({"kind":"stream_only"})",
                                                     R"(,"rotation":"Deg90")")),
                    "unknown variant `Deg90`, expected one of `deg0`, `deg90`, `deg180`, `deg270`"},
        RefusalCase{
            "RotationNumber",
            plan_with_group(group_with_route(R"({"kind":"stream_only"})", R"(,"rotation":90)")),
            "expected value"},
        RefusalCase{"KindInCapitals", plan_with_route(R"({"kind":"Mirror","target":"a"})"),
                    "unknown variant `Mirror`, expected `mirror` or `stream_only`"},
        RefusalCase{"RouteWithoutKind", plan_with_route(R"({"target":"a"})"),
                    "missing field `kind`"},
        RefusalCase{"MirrorWithoutTarget", plan_with_route(R"({"kind":"mirror"})"),
                    "missing field `target`"},
        RefusalCase{"TargetNotAString", plan_with_route(R"({"kind":"mirror","target":5})"),
                    "invalid type: integer `5`, expected a string"},
        RefusalCase{"RouteNotARecord", plan_with_route("5"),
                    "invalid type: integer `5`, expected internally tagged enum MappingRoute"},
        RefusalCase{
            "MirrorArrayWithoutTarget", plan_with_route(R"(["mirror"])"),
            "invalid length 0, expected struct variant MappingRoute::Mirror with 1 element"},
        RefusalCase{
            "RefreshAsFloat",
            with_mode(
                R"({"width":1,"height":1,"refresh_numerator":59.94,"refresh_denominator":1})"),
            "invalid type: floating point `59.94`, expected u32"},
        RefusalCase{
            "ModeAsExponent",
            with_mode(R"({"width":1e3,"height":1,"refresh_numerator":1,"refresh_denominator":1})"),
            "invalid type: floating point `1000.0`, expected u32"},
        RefusalCase{
            "WidthNegative",
            with_mode(R"({"width":-1,"height":1,"refresh_numerator":1,"refresh_denominator":1})"),
            "invalid value: integer `-1`, expected u32"},
        RefusalCase{
            "WidthAboveU32",
            with_mode(
                R"({"width":4294967296,"height":1,"refresh_numerator":1,"refresh_denominator":1})"),
            "invalid value: integer `4294967296`, expected u32"},
        RefusalCase{
            "WidthAsString",
            with_mode(R"({"width":"1","height":1,"refresh_numerator":1,"refresh_denominator":1})"),
            "invalid type: string \"1\", expected u32"},
        RefusalCase{"ModeWithoutDenominator",
                    with_mode(R"({"width":1,"height":1,"refresh_numerator":1})"),
                    "missing field `refresh_denominator`"},
        RefusalCase{"ModeArrayOfThree", with_mode("[1,1,1]"),
                    "invalid length 3, expected struct VirtualMode with 4 elements"},
        RefusalCase{"ModeNotARecord", with_mode("null"),
                    "invalid type: null, expected struct VirtualMode"}),
    testing::case_name<RefusalCase>);

TEST(ParseMappingPlan, ErrorsCarryTheirPlaceInBothForms) {
  auto plan = parse_mapping_plan("{\"groups\": [\n  {\"id\": 1}\n]}");
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().to_display(), "missing field `mode` at line 2 column 11");
  EXPECT_EQ(plan.error().to_debug(), "Error(\"missing field `mode`\", line: 2, column: 11)");
}

}  // namespace
}  // namespace vorn::config
