/*
 * Fixes how the application configuration is read from JSON and written back. Accepted documents
 * go in through parse_app_config and out through serialize_app_config or json::to_text, and the
 * different spellings of a group must end in one canonical text and equal values. Refused
 * documents must fail with an exact message. The string helpers nest: a value goes into a group
 * and the group into a document, so a table row spells out only the part it tests. They paste text
 * without escaping or checking it, which lets the same helpers build good and broken documents.
 */
#include "config/app_config_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/group_json.h"
#include "geometry_fixtures.h"

namespace vorn::config {
namespace {

// Wraps the raw JSON of one group in a complete document with version 2 and no selection. The text
// is pasted unchecked, so it need not be a group at all: passing null gives
// {"version":2,"groups":[null]}, and the reader has to refuse the element.
std::string document_with_group(std::string_view group) {
  return R"({"version":2,"groups":[)" + std::string(group) + "]}";
}

// A mirror group carrying `value` under `key`.
std::string group_with(std::string_view key, std::string_view value) {
  // The raw string ends in the opening quote of the key; its closing quote and the colon come from
  // the ordinary literal after it. The value is pasted as JSON, so a string must bring its own
  // quotes: key reference_source with value "manual", quotes included, gives
  // {"id":0,"route":{"kind":"mirror"},"reference_source":"manual"}. The key must not be id or
  // route, or the group would hold that key twice.
  return R"({"id":0,"route":{"kind":"mirror"},")" + std::string(key) + "\":" + std::string(value) +
         "}";
}

// A display geometry with only pixels and a diagonal; 685.8 mm is 27 inches times 25.4. When it is
// written back, the missing rotation appears as deg0 while the missing aspect ratio stays out. A
// stream screen differs there, since its missing ratio is filled in from width and height.
constexpr std::string_view kGeometry =
    R"({"native_pixels":{"width":2560,"height":1440},"physical":{"diagonal_mm":685.8}})";

// Builds a sizing request whose reference and target are the same geometry, which satisfies both
// required fields. The extra text lands directly before the closing brace, so it must be empty or
// start with a comma, as in ,"alignment":2.0 for a single additional key.
std::string sizing_with(std::string_view extra) {
  return R"({"reference":)" + std::string(kGeometry) + R"(,"target":)" + std::string(kGeometry) +
         std::string(extra) + "}";
}

// The canonical text of mirror group 0 without a target, followed by `entries` (the lines of its
// further keys).
std::string canonical_mirror_group(std::string_view entries) {
  // The fixed part already ends in a comma and a newline, so the entries must hold at least one
  // key, indented by two spaces, with no comma or newline after the last. An empty text would
  // leave a comma in front of the closing brace. The result is compared character by character, so
  // the indentation inside nested objects counts too.
  return "{\n  \"id\": 0,\n  \"route\": {\n    \"kind\": \"mirror\"\n  },\n" +
         std::string(entries) + "\n}";
}

// Fixes the exact text of the default configuration: two-space indentation, no newline after the
// last brace, and no keys for the settings the group leaves unset. Selected group 0 is written,
// which shows that an id of zero is not mistaken for a missing selection.
TEST(DefaultAppConfig, IsWrittenAsItsTwelveLinesAndReadsBack) {
  const std::string text = serialize_app_config(default_app_config());
  EXPECT_EQ(text,
            "{\n"
            "  \"version\": 2,\n"
            "  \"groups\": [\n"
            "    {\n"
            "      \"id\": 0,\n"
            "      \"route\": {\n"
            "        \"kind\": \"mirror\"\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"selected_group_id\": 0\n"
            "}");
  // Feeds the writer's own output to the reader, so a format change made on one side only fails
  // here.
  EXPECT_EQ(parse_app_config(text), default_app_config());
}

// Shows that input order does not matter while output order is fixed. A null selection is dropped
// from the output, unlike preferred_refresh_millihz in a sizing request, which is written as null
// when unset.
TEST(AppConfigJson, WritesTheKeysInDeclarationOrderAndLeavesOutAnUnsetSelection) {
  // Version 3 and an empty group list both read without error. The reader settles shape and types;
  // a configuration without groups is refused later, by validate_app_config.
  auto config = parse_app_config(R"({"groups":[],"selected_group_id":null,"version":3})");
  ASSERT_TRUE(config.has_value()) << config.error().to_display();
  EXPECT_EQ(serialize_app_config(*config), "{\n  \"version\": 3,\n  \"groups\": []\n}");
  // Selection 4 refers to no group in this document and is kept as it stands, because whether the
  // id exists is also a matter for validate_app_config.
  auto reordered = parse_app_config(R"({"selected_group_id":4,"groups":[],"version":2})");
  ASSERT_TRUE(reordered.has_value());
  EXPECT_EQ(serialize_app_config(*reordered),
            "{\n  \"version\": 2,\n  \"groups\": [],\n  \"selected_group_id\": 4\n}");
  // An array fills the fields in declaration order: 2 is the version, [] the groups and 4 the
  // selection. Comparing it with the object form read above requires both spellings to give equal
  // results.
  auto positional = parse_app_config("[2, [], 4]");
  EXPECT_EQ(positional, reordered);
}

// Every accepted form of a group, and the one text it is written back as.
struct CanonicalCase {
  // Keep names unique and made of letters, digits or underscores, since gtest demands that of the
  // names of parameterized tests.
  std::string_view name;
  // Each form is the text of a single group, not of a document; the test wraps it. The canonical
  // text need not be repeated here, because the test reads it on its own.
  std::vector<std::string> forms;
  // The group as json::to_text writes it alone, so its indentation starts at zero and not at the
  // depth it would have inside a whole document. It serves as input as well as expected output.
  std::string canonical;
};

// gtest finds this overload through the namespace of its argument, so it has to stay beside the
// type. Without it, a failing case would be printed as a dump of the object's bytes.
void PrintTo(const CanonicalCase& c, std::ostream* os) { *os << c.name; }

// Carries no state and only ties CanonicalCase to the TEST_P below. The instantiation prefix makes
// its suite Forms/GroupConfigJson, whereas the plain TEST further down runs in the suite
// GroupConfigJson, so a test filter needs to match both names to run them all.
class GroupConfigJson : public ::testing::TestWithParam<CanonicalCase> {};

// Reads the canonical text first and uses the result as the yardstick for the other forms. Each
// form must then give the canonical text when written and a value equal to the yardstick, which
// ties reader and writer together in both directions.
TEST_P(GroupConfigJson, ReadsEveryFormAndWritesTheCanonicalOne) {
  auto canonical = parse_app_config(document_with_group(GetParam().canonical));
  // Stops here if the expected text itself cannot be read, because comparing the forms with a
  // failed result would say nothing about them.
  ASSERT_TRUE(canonical.has_value()) << canonical.error().to_display();
  for (const std::string& form : GetParam().forms) {
    auto config = parse_app_config(document_with_group(form));
    // An unreadable form ends the whole test, so the remaining forms of that case are not tried.
    // The EXPECT checks further down let the loop go on to the next form instead.
    ASSERT_TRUE(config.has_value()) << form << ": " << config.error().to_display();
    // Guards the access to groups[0] on the next line.
    ASSERT_EQ(config->groups.size(), 1u);
    EXPECT_EQ(json::to_text(config->groups[0]), GetParam().canonical) << form;
    // Compares the values too, since two configurations could differ in something the writer
    // leaves out and still produce the same text.
    EXPECT_EQ(config, canonical) << form;
  }
}

// For fields such as target_id and sizing, null equals absence. Rendering disappears when all of
// it is default, but once one switch is set, full_frame_copy and static_refresh are written even
// when false. A stream screen without a ratio gets its own pixel size, 3840 by 2160, not reduced
// to 16 by 9. Whole diagonals gain a decimal, 27 becoming 27.0. A max_scale of 1, 4 or 8 is read
// and dropped; an unknown key beside it is ignored, as is depth in dimensions_mm. Sizing falls
// back to match_physical_size and alignment 2.
INSTANTIATE_TEST_SUITE_P(
    Forms, GroupConfigJson,
    ::testing::Values(
        CanonicalCase{
            "MirrorWithoutTarget",
            {R"({"id":0,"route":{"kind":"mirror"}})", R"({"route":{"kind":"mirror"},"id":0})",
             R"({"id":0,"route":{"target_id":null,"kind":"mirror"},"rendering":{}})",
             R"({"id":0,"route":["mirror"],"rendering":{"high_performance_sampling":null},"reference_source":null,"sizing":null,"manual_reference":null,"sizing_strategy":null})",
             R"([0,{"kind":"mirror"}])", R"([0,["mirror"],[],null,null,null,null])",
             " \t\r\n[ 0 , [ \"mirror\" ] ] "},
            R"({
  "id": 0,
  "route": {
    "kind": "mirror"
  }
})"},
        CanonicalCase{
            "MirrorWithEscapedTargetAndRendering",
            {R"({"id":1,"route":{"kind":"mirror","target_id":"a\"b\\c\td"},"rendering":{"high_performance_sampling":false}})",
             R"({"id":1,"route":{"target_id":"a\"b\\c\td","kind":"mirror"},"rendering":[false]})",
             R"([1,["mirror","a\"b\\c\u0009d"],[false,false,false]])"},
            R"({
  "id": 1,
  "route": {
    "kind": "mirror",
    "target_id": "a\"b\\c\td"
  },
  "rendering": {
    "high_performance_sampling": false,
    "full_frame_copy": false,
    "static_refresh": false
  }
})"},
        CanonicalCase{"RenderingWithoutSampling",
                      {R"({"id":1,"route":{"kind":"mirror"},"rendering":{"static_refresh":true}})",
                       R"({"id":1,"route":{"kind":"mirror"},"rendering":[null,false,true]})"},
                      R"({
  "id": 1,
  "route": {
    "kind": "mirror"
  },
  "rendering": {
    "full_frame_copy": false,
    "static_refresh": true
  }
})"},
        CanonicalCase{
            "StreamScreenWithoutAspectRatio",
            {R"({"id":2,"route":{"kind":"stream_only","screen":{"width":3840,"height":2160,"refresh_millihz":60000}}})",
             R"({"id":2,"route":{"screen":[3840,2160,null,60000],"kind":"stream_only"}})",
             R"({"id":2,"route":["stream_only",{"width":3840,"height":2160,"refresh_millihz":60000,"aspect_ratio":null,"rotation":{"deg0":null}}]})",
             R"({"id":2,"route":["stream_only",[3840,2160,null,60000,null,{"deg0":{}}]]})"},
            R"({
  "id": 2,
  "route": {
    "kind": "stream_only",
    "screen": {
      "width": 3840,
      "height": 2160,
      "refresh_millihz": 60000,
      "aspect_ratio": {
        "width": 3840,
        "height": 2160
      },
      "rotation": "deg0"
    }
  }
})"},
        CanonicalCase{
            "StreamScreenComplete",
            {R"({"id":3,"route":{"kind":"stream_only","screen":{"rotation":"deg90","aspect_ratio":{"height":9,"width":16},"refresh_millihz":59940,"diagonal_inches":27,"height":1080,"width":1920}}})",
             R"({"id":3,"route":{"kind":"stream_only","screen":[1920,1080,27.0,59940,[16,9],"deg90"]}})",
             R"({"id":3,"route":{"kind":"stream_only","screen":[1920,1080,27,59940,{"width":16,"height":9},{"deg90":null}]}})"},
            R"({
  "id": 3,
  "route": {
    "kind": "stream_only",
    "screen": {
      "width": 1920,
      "height": 1080,
      "diagonal_inches": 27.0,
      "refresh_millihz": 59940,
      "aspect_ratio": {
        "width": 16,
        "height": 9
      },
      "rotation": "deg90"
    }
  }
})"},
        CanonicalCase{"ManualReferenceSource",
                      {group_with("reference_source", R"("manual")"),
                       group_with("reference_source", R"({"manual":null})")},
                      canonical_mirror_group(R"(  "reference_source": "manual")")},
        CanonicalCase{"DisplayReferenceSource",
                      {group_with("reference_source", R"({"display":"\\\\?\\DISPLAY#1"})")},
                      canonical_mirror_group(R"(  "reference_source": {
    "display": "\\\\?\\DISPLAY#1"
  })")},
        CanonicalCase{
            "IntegerScaleInEveryForm",
            {group_with("sizing_strategy", R"("integer_scale")"),
             group_with("sizing_strategy", R"({"integer_scale":null})"),
             group_with("sizing_strategy", R"({"integer_scale":{"max_scale":4}})"),
             group_with("sizing_strategy", R"({"integer_scale":[4]})"),
             group_with("sizing_strategy", R"({"integer_scale":{"max_scale":8,"note":1}})"),
             group_with("sizing_strategy", R"({"integer_scale":{"max_scale":1}})")},
            canonical_mirror_group(R"(  "sizing_strategy": "integer_scale")")},
        CanonicalCase{"RoundedScale",
                      {group_with("sizing_strategy", R"("rounded_scale")"),
                       group_with("sizing_strategy", R"({"rounded_scale":null})")},
                      canonical_mirror_group(R"(  "sizing_strategy": "rounded_scale")")},
        CanonicalCase{
            "ManualReference",
            {group_with("manual_reference", R"({"width":2560,"height":1440,"diagonal_inches":27})"),
             group_with("manual_reference", R"([2560,1440,27])"),
             group_with(
                 "manual_reference",
                 R"({"rotation":"deg0","aspect_ratio":null,"diagonal_inches":27.0,"height":1440,"width":2560})")},
            canonical_mirror_group(R"(  "manual_reference": {
    "width": 2560,
    "height": 1440,
    "diagonal_inches": 27.0,
    "rotation": "deg0"
  })")},
        CanonicalCase{
            "SizingRequestDefaults",
            {group_with("sizing", sizing_with("")),
             group_with("sizing",
                        "[" + std::string(kGeometry) + "," + std::string(kGeometry) + "]"),
             group_with(
                 "sizing",
                 sizing_with(
                     R"(,"strategy":{"match_physical_size":null},"alignment":2,"preferred_refresh_millihz":null)")),
             group_with("sizing", sizing_with(R"(,"preferred_refresh_millihz":null)"))},
            canonical_mirror_group(R"(  "sizing": {
    "reference": {
      "native_pixels": {
        "width": 2560,
        "height": 1440
      },
      "physical": {
        "diagonal_mm": 685.8
      },
      "rotation": "deg0"
    },
    "target": {
      "native_pixels": {
        "width": 2560,
        "height": 1440
      },
      "physical": {
        "diagonal_mm": 685.8
      },
      "rotation": "deg0"
    },
    "strategy": "match_physical_size",
    "alignment": 2,
    "preferred_refresh_millihz": null
  })")},
        CanonicalCase{
            "SizingRequestComplete",
            {group_with(
                 "sizing",
                 R"({"preferred_refresh_millihz":59940,"alignment":8,"strategy":{"integer_scale":[2]},"target":{"rotation":{"deg90":null},"aspect_ratio":[16,10],"physical":{"diagonal_mm":686},"native_pixels":[1920,1200]},"reference":[[3840,2160],{"dimensions_mm":[596.7,335.7]}]})"),
             group_with(
                 "sizing",
                 R"([{"native_pixels":{"width":3840,"height":2160},"physical":{"dimensions_mm":{"width":596.7,"height":335.7,"depth":5}},"aspect_ratio":null,"rotation":"deg0"},[[1920,1200],{"diagonal_mm":686.0},{"width":16,"height":10},"deg90"],"integer_scale",8,59940])")},
            canonical_mirror_group(R"(  "sizing": {
    "reference": {
      "native_pixels": {
        "width": 3840,
        "height": 2160
      },
      "physical": {
        "dimensions_mm": {
          "width": 596.7,
          "height": 335.7
        }
      },
      "rotation": "deg0"
    },
    "target": {
      "native_pixels": {
        "width": 1920,
        "height": 1200
      },
      "physical": {
        "diagonal_mm": 686.0
      },
      "aspect_ratio": {
        "width": 16,
        "height": 10
      },
      "rotation": "deg90"
    },
    "strategy": "integer_scale",
    "alignment": 8,
    "preferred_refresh_millihz": 59940
  })")}),
    testing::case_name<CanonicalCase>);

// JSON has no number for infinity, so the value cannot survive a round trip. The writer puts null
// in its place, and since null means absence for this field, the document stays readable and the
// diagonal comes back unset.
TEST(GroupConfigJson, WritesANonFiniteDiagonalAsNullWhichReadsBackAbsent) {
  GroupConfig group;
  StoredStreamScreenConfig screen;
  screen.width = 1;
  screen.height = 1;
  screen.refresh_millihz = 60000;
  // Set by hand because the configuration is built in memory; the filling in of a missing ratio
  // from the pixel size is seen when a document is read.
  screen.aspect_ratio = {1, 1};
  // The field is set, though not finite, and that matters: an unset diagonal leaves the key out
  // altogether, while this one must still produce the key with null behind it.
  screen.diagonal_inches = std::numeric_limits<double>::infinity();
  group.route.value = GroupRouteConfig::StreamOnly{screen};
  AppConfig config;
  config.groups = {group};
  const std::string text = serialize_app_config(config);
  // The comma belongs to the searched text because refresh_millihz follows the diagonal in the
  // written order. Moving the diagonal to the end of the screen would break this check although
  // the value was still null.
  EXPECT_NE(text.find("\"diagonal_inches\": null,"), std::string::npos) << text;
  auto back = parse_app_config(text);
  ASSERT_TRUE(back.has_value()) << back.error().to_display();
  // std::get throws if the route came back as another alternative, so this line also checks that
  // the route is still stream_only.
  const auto& read = std::get<GroupRouteConfig::StreamOnly>(back->groups[0].route.value);
  EXPECT_FALSE(read.screen.diagonal_inches.has_value());
}

// A refused document and the reader's message, without its position.
struct RefusalCase {
  std::string_view name;
  // Owns its text, because most rows assemble the document at run time from temporary strings that
  // are gone once the table is built.
  std::string document;
  // Only a view, so it must point at a literal or at one of the constants below; a view of a
  // temporary string would dangle by the time the test runs.
  std::string_view message;
};

// Prints the case name in place of the raw bytes of the strings, as for CanonicalCase.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Stateless link between RefusalCase and its TEST_P. Its rows run as Documents/AppConfigRefusal,
// separate from the plain TEST at the end, which runs in the suite AppConfigRefusal.
class AppConfigRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Requires the exact wording, so rewording a reader message, or reporting a different fault of the
// same document first, fails the row concerned.
TEST_P(AppConfigRefusal, NamesWhatIsWrong) {
  auto config = parse_app_config(GetParam().document);
  // Must be an ASSERT: the next line calls error(), which has a meaning only when reading failed.
  ASSERT_FALSE(config.has_value()) << GetParam().document;
  // Uses message() and not to_display(), whose text also ends in the line and column. That keeps
  // the rows independent of where in the document the fault sits.
  EXPECT_EQ(config.error().message(), GetParam().message) << GetParam().document;
}

// Puts one key into an otherwise valid group and document, so that only the key or its value can
// be at fault. For example, rendering with null gives
// {"version":2,"groups":[{"id":0,"route":{"kind":"mirror"},"rendering":null}]}.
std::string in_group(std::string_view key, std::string_view value) {
  return document_with_group(group_with(key, value));
}

// Takes the route as raw JSON, whatever its type, so rows can pass an object, an array or a bare
// string. The id is present, and nothing but the route is left to be refused.
std::string with_route(std::string_view route) {
  return document_with_group(R"({"id":0,"route":)" + std::string(route) + "}");
}

// Fixes the kind to stream_only and leaves the whole screen to the caller, for rows in which a
// required field is missing or the screen is no object.
std::string with_screen(std::string_view screen) {
  return with_route(R"({"kind":"stream_only","screen":)" + std::string(screen) + "}");
}

// Starts with the three required screen fields, so no missing field can hide the fault under test,
// and adds the key last. The key must be another one: width would occur twice. Rotation with 90
// gives a screen whose only fault is the number.
std::string with_screen_key(std::string_view key, std::string_view value) {
  return with_screen(R"({"width":1920,"height":1080,"refresh_millihz":60000,")" + std::string(key) +
                     "\":" + std::string(value) + "}");
}

// Reaches a field of the sizing request beyond its two geometries. The text follows the rule of
// sizing_with: empty, or starting with a comma.
std::string in_sizing(std::string_view extra) { return in_group("sizing", sizing_with(extra)); }

// Tests a measurement inside the reference geometry. The target is complete and the pixels are
// given as [1,1], so the physical part alone decides the outcome.
std::string with_physical(std::string_view physical) {
  return in_group("sizing", R"({"target":)" + std::string(kGeometry) +
                                R"(,"reference":{"native_pixels":[1,1],"physical":)" +
                                std::string(physical) + "}}");
}

// Tests the rotation of a manual reference, whose messages are not those of a stream screen's
// rotation. Null is answered with "expected value" here, but with "invalid type: null, expected
// string or map" there, so the two sets of rows cannot be merged.
std::string with_rotation(std::string_view rotation) {
  return in_group("manual_reference", R"({"width":1,"height":1,"diagonal_inches":1,"rotation":)" +
                                          std::string(rotation) + "}");
}

// One message covers everything that fits no accepted form of a strategy: null, a number, an
// unknown name, two keys, or a max_scale that is missing, repeated or no u8. The reader does not
// say which of these it met.
constexpr std::string_view kNoCompatible =
    "data did not match any variant of untagged enum Compatible";
// Reported only after max_scale has been read as a u8. 0 and 9 fit the type but not the range and
// end here, while 300 exceeds 255 and gets the general message above.
constexpr std::string_view kLegacyRange = "legacy max_scale must be between 1 and 8";
// Shared by the stream screen and the manual reference, which agree on an unknown name even though
// they word null and numbers differently.
constexpr std::string_view kUnknownRotation =
    "unknown variant `deg45`, expected one of `deg0`, `deg90`, `deg180`, `deg270`";

// With several faults, the row fixes which is reported. A wrong value comes before an absent
// field: the second group in LaterGroupFails fails on its string id, not its missing route. Absent
// fields follow declaration order, so an empty sizing object names reference, not target. A route
// array does not count its kind, so ["mirror","a","b"] has length 2. ScreenArrayOfTwo reports
// length 3: the optional diagonal slot is passed over, and the refresh at index 3 is the first
// field that cannot be missing. Names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Documents, AppConfigRefusal,
    ::testing::Values(
        RefusalCase{"NoVersion", R"({"groups":[]})", "missing field `version`"},
        RefusalCase{"NeitherVersionNorGroups", "{}", "missing field `version`"},
        RefusalCase{"NoGroups", R"({"version":2})", "missing field `groups`"},
        RefusalCase{"FloatVersion", R"({"version":2.0,"groups":[]})",
                    "invalid type: floating point `2.0`, expected u32"},
        RefusalCase{"NegativeVersion", R"({"version":-1,"groups":[]})",
                    "invalid value: integer `-1`, expected u32"},
        RefusalCase{"UnknownKeyEvenWithNull", R"({"version":2,"groups":[],"extra":null})",
                    "unknown field `extra`, expected one of `version`, `groups`, "
                    "`selected_group_id`"},
        RefusalCase{"RepeatedKey", R"({"version":2,"version":2,"groups":[]})",
                    "duplicate field `version`"},
        RefusalCase{"GroupsAsObject", R"({"version":2,"groups":{}})",
                    "invalid type: map, expected a sequence"},
        RefusalCase{"LoneVersion", "[2]",
                    "invalid length 1, expected struct AppConfig with 3 elements"},
        RefusalCase{"NotARecord", "5", "invalid type: integer `5`, expected struct AppConfig"},
        RefusalCase{"SecondDocument", R"({"version":2,"groups":[]} {})", "trailing characters"},
        RefusalCase{"ByteOrderMark", "\xEF\xBB\xBF{\"version\":2,\"groups\":[]}", "expected value"},
        RefusalCase{"Empty", "", "EOF while parsing a value"},
        // Groups.
        RefusalCase{"GroupExtraKey", in_group("name", R"("x")"),
                    "unknown field `name`, expected one of `id`, `route`, `rendering`, "
                    "`reference_source`, `sizing`, `manual_reference`, `sizing_strategy`"},
        RefusalCase{"GroupWithoutIdOrRoute", document_with_group("{}"), "missing field `id`"},
        RefusalCase{"GroupWithoutRoute", document_with_group(R"({"id":0})"),
                    "missing field `route`"},
        RefusalCase{"GroupNotARecord", document_with_group("null"),
                    "invalid type: null, expected struct GroupConfig"},
        RefusalCase{"GroupArrayOfOne", document_with_group("[0]"),
                    "invalid length 1, expected struct GroupConfig with 7 elements"},
        RefusalCase{"GroupArrayOfEight",
                    document_with_group(R"([0,["mirror"],[],null,null,null,null,null])"),
                    "trailing characters"},
        RefusalCase{"LaterGroupFails",
                    R"({"version":2,"groups":[{"id":0,"route":["mirror"]},{"id":"1"}]})",
                    "invalid type: string \"1\", expected u32"},
        RefusalCase{"RenderingNull", in_group("rendering", "null"),
                    "invalid type: null, expected struct RenderingOptions"},
        RefusalCase{"RenderingSwitchNull", in_group("rendering", R"({"full_frame_copy":null})"),
                    "invalid type: null, expected a boolean"},
        RefusalCase{"RenderingUnknownKey", in_group("rendering", R"({"mode":1})"),
                    "unknown field `mode`, expected one of `high_performance_sampling`, "
                    "`full_frame_copy`, `static_refresh`"},
        // Routes.
        RefusalCase{"RouteKindInOtherCase", with_route(R"({"Kind":"mirror"})"),
                    "missing field `kind`"},
        RefusalCase{"RouteOtherCaseKeyBesideKind", with_route(R"({"Kind":"x","kind":"mirror"})"),
                    "unknown field `Kind`, expected `target_id`"},
        RefusalCase{"MirrorWithScreen", with_route(R"({"kind":"mirror","screen":{}})"),
                    "unknown field `screen`, expected `target_id`"},
        RefusalCase{"StreamOnlyWithoutScreen", with_route(R"({"kind":"stream_only"})"),
                    "missing field `screen`"},
        RefusalCase{"KindInCapitals", with_route(R"({"kind":"Mirror"})"),
                    "unknown variant `Mirror`, expected `mirror` or `stream_only`"},
        RefusalCase{"KindNotAString", with_route(R"({"kind":5})"),
                    "invalid type: integer `5`, expected variant identifier"},
        RefusalCase{"KindTwice", with_route(R"({"kind":"mirror","kind":"mirror"})"),
                    "duplicate field `kind`"},
        RefusalCase{"RouteAsString", with_route(R"("mirror")"),
                    "invalid type: string \"mirror\", expected internally tagged enum "
                    "GroupRouteConfig"},
        RefusalCase{"EmptyRouteArray", with_route("[]"), "missing field `kind`"},
        RefusalCase{"StreamOnlyArrayWithoutScreen", with_route(R"(["stream_only"])"),
                    "invalid length 0, expected struct variant GroupRouteConfig::StreamOnly "
                    "with 1 element"},
        RefusalCase{"MirrorArrayOfTwoTargets", with_route(R"(["mirror","a","b"])"),
                    "invalid length 2, expected 1 element in sequence"},
        RefusalCase{"StreamOnlyArrayOfTwoScreens",
                    with_route(R"(["stream_only",[1,1,null,60000],[1,1,null,60000]])"),
                    "invalid length 2, expected 1 element in sequence"},
        RefusalCase{"TargetNotAString", with_route(R"({"kind":"mirror","target_id":5})"),
                    "invalid type: integer `5`, expected a string"},
        // Stream-only screens.
        RefusalCase{"ScreenWidthAsFloat",
                    with_screen(R"({"width":1920.0,"height":1080,"refresh_millihz":60000})"),
                    "invalid type: floating point `1920.0`, expected u32"},
        RefusalCase{"ScreenWidthNull",
                    with_screen(R"({"width":null,"height":1080,"refresh_millihz":60000})"),
                    "invalid type: null, expected u32"},
        RefusalCase{"ScreenWithoutRefresh", with_screen(R"({"width":1920,"height":1080})"),
                    "missing field `refresh_millihz`"},
        RefusalCase{"ScreenUnknownKey", with_screen_key("depth", "1"),
                    "unknown field `depth`, expected one of `width`, `height`, `diagonal_inches`, "
                    "`refresh_millihz`, `aspect_ratio`, `rotation`"},
        RefusalCase{"ScreenAspectOfThree", with_screen_key("aspect_ratio", "[16,9,1]"),
                    "invalid length 3, expected 2 elements in sequence"},
        RefusalCase{"ScreenRotationEmptyMap", with_screen_key("rotation", "{}"),
                    "invalid value: map, expected map with a single key"},
        RefusalCase{"ScreenRotationNumber", with_screen_key("rotation", "90"),
                    "invalid type: integer `90`, expected string or map"},
        RefusalCase{"ScreenRotationNull", with_screen_key("rotation", "null"),
                    "invalid type: null, expected string or map"},
        RefusalCase{"ScreenRotationWithData", with_screen_key("rotation", R"({"deg90":1})"),
                    "invalid type: integer `1`, expected unit"},
        RefusalCase{"ScreenRotationUnknown", with_screen_key("rotation", R"("deg45")"),
                    kUnknownRotation},
        RefusalCase{"ScreenDiagonalString", with_screen_key("diagonal_inches", R"("x")"),
                    "invalid type: string \"x\", expected f64"},
        RefusalCase{"ScreenArrayOfTwo", with_screen("[1920,1080]"),
                    "invalid length 3, expected struct StoredStreamScreenConfig with 6 elements"},
        RefusalCase{"ScreenArrayOfSeven", with_screen(R"([1920,1080,null,60000,null,"deg0",1])"),
                    "invalid length 7, expected 6 elements in sequence"},
        RefusalCase{"ScreenNull", with_screen("null"),
                    "invalid type: null, expected struct StoredStreamScreenConfig"},
        // Reference sources.
        RefusalCase{"BareDisplay", in_group("reference_source", R"("display")"),
                    "invalid type: unit variant, expected newtype variant"},
        RefusalCase{"UnknownSource", in_group("reference_source", R"("other")"),
                    "unknown variant `other`, expected `display` or `manual`"},
        RefusalCase{"UnknownSourceKey", in_group("reference_source", R"({"other":1})"),
                    "unknown variant `other`, expected `display` or `manual`"},
        RefusalCase{"EmptySource", in_group("reference_source", "{}"), "expected value"},
        RefusalCase{"SourceWithTwoKeys",
                    in_group("reference_source", R"({"display":"a","manual":null})"),
                    "expected value"},
        RefusalCase{"SourceNumber", in_group("reference_source", "5"), "expected value"},
        RefusalCase{"ManualWithData", in_group("reference_source", R"({"manual":5})"),
                    "invalid type: integer `5`, expected unit"},
        RefusalCase{"DisplayIdNotAString", in_group("reference_source", R"({"display":5})"),
                    "invalid type: integer `5`, expected a string"},
        // Sizing requests and geometry.
        RefusalCase{"SizingWithoutTarget",
                    in_group("sizing", R"({"reference":)" + std::string(kGeometry) + "}"),
                    "missing field `target`"},
        RefusalCase{"SizingWithoutEither", in_group("sizing", "{}"), "missing field `reference`"},
        RefusalCase{"SizingArrayOfOne", in_group("sizing", "[" + std::string(kGeometry) + "]"),
                    "invalid length 1, expected struct SizingRequest with 5 elements"},
        RefusalCase{"SizingUnknownKey", in_sizing(R"(,"x":null)"),
                    "unknown field `x`, expected one of `reference`, `target`, `strategy`, "
                    "`alignment`, `preferred_refresh_millihz`"},
        RefusalCase{"AlignmentAsFloat", in_sizing(R"(,"alignment":2.0)"),
                    "invalid type: floating point `2.0`, expected u32"},
        RefusalCase{"AlignmentAsExponent", in_sizing(R"(,"alignment":2e0)"),
                    "invalid type: floating point `2.0`, expected u32"},
        RefusalCase{"RefreshAboveU32", in_sizing(R"(,"preferred_refresh_millihz":4294967296)"),
                    "invalid value: integer `4294967296`, expected u32"},
        RefusalCase{"StrategyNull", in_sizing(R"(,"strategy":null)"), kNoCompatible},
        RefusalCase{"StrategyUnknownName", in_sizing(R"(,"strategy":"integer")"), kNoCompatible},
        RefusalCase{"StrategyNumber", in_sizing(R"(,"strategy":2)"), kNoCompatible},
        RefusalCase{"StrategyTwoKeys",
                    in_sizing(R"(,"strategy":{"rounded_scale":null,"integer_scale":null})"),
                    kNoCompatible},
        RefusalCase{"LegacyScaleAboveU8",
                    in_sizing(R"(,"strategy":{"integer_scale":{"max_scale":300}})"), kNoCompatible},
        RefusalCase{"LegacyScaleFloat",
                    in_sizing(R"(,"strategy":{"integer_scale":{"max_scale":4.0}})"), kNoCompatible},
        RefusalCase{"LegacyScaleMissing", in_sizing(R"(,"strategy":{"integer_scale":{}})"),
                    kNoCompatible},
        RefusalCase{"LegacyScaleRepeated",
                    in_sizing(R"(,"strategy":{"integer_scale":{"max_scale":4,"max_scale":4}})"),
                    kNoCompatible},
        RefusalCase{"LegacyScaleArrayOfTwo", in_sizing(R"(,"strategy":{"integer_scale":[4,4]})"),
                    kNoCompatible},
        RefusalCase{"LegacyScaleZero",
                    in_sizing(R"(,"strategy":{"integer_scale":{"max_scale":0}})"), kLegacyRange},
        RefusalCase{"LegacyScaleNine", in_sizing(R"(,"strategy":{"integer_scale":[9]})"),
                    kLegacyRange},
        RefusalCase{"GroupStrategyUnknown", in_group("sizing_strategy", R"("integer")"),
                    kNoCompatible},
        RefusalCase{"BareDiagonal", with_physical(R"("diagonal_mm")"),
                    "invalid type: unit variant, expected newtype variant"},
        RefusalCase{"BareDimensions", with_physical(R"("dimensions_mm")"),
                    "invalid type: unit variant, expected struct variant"},
        RefusalCase{"TwoMeasurements",
                    with_physical(R"({"diagonal_mm":685.8,"dimensions_mm":[1,2]})"),
                    "expected value"},
        RefusalCase{"EmptyMeasurement", with_physical("{}"), "expected value"},
        RefusalCase{"NullMeasurement", with_physical("null"), "expected value"},
        RefusalCase{"UnknownMeasurement", with_physical(R"({"diagonal":685.8})"),
                    "unknown variant `diagonal`, expected `dimensions_mm` or `diagonal_mm`"},
        RefusalCase{"DiagonalString", with_physical(R"({"diagonal_mm":"1"})"),
                    "invalid type: string \"1\", expected f64"},
        RefusalCase{"DimensionsOfOne", with_physical(R"({"dimensions_mm":[1]})"),
                    "invalid length 1, expected struct variant PhysicalMeasurement::DimensionsMm "
                    "with 2 elements"},
        RefusalCase{"DimensionsOfThree", with_physical(R"({"dimensions_mm":[1,2,3]})"),
                    "trailing characters"},
        RefusalCase{
            "DimensionsNull", with_physical(R"({"dimensions_mm":null})"),
            "invalid type: null, expected struct variant PhysicalMeasurement::DimensionsMm"},
        RefusalCase{"DimensionsWithoutHeight", with_physical(R"({"dimensions_mm":{"width":1}})"),
                    "missing field `height`"},
        RefusalCase{"DimensionsRepeatedWidth",
                    with_physical(R"({"dimensions_mm":{"width":1,"width":1}})"),
                    "duplicate field `width`"},
        RefusalCase{"GeometryNull", in_group("sizing", R"({"reference":null})"),
                    "invalid type: null, expected struct DisplayGeometry"},
        RefusalCase{"RotationUnknown", with_rotation(R"("deg45")"), kUnknownRotation},
        RefusalCase{"RotationNull", with_rotation("null"), "expected value"},
        RefusalCase{"RotationNumber", with_rotation("90"), "expected value"},
        RefusalCase{"RotationWithData", with_rotation(R"({"deg90":1})"),
                    "invalid type: integer `1`, expected unit"},
        RefusalCase{"ManualWithoutDiagonal",
                    in_group("manual_reference", R"({"width":1,"height":1})"),
                    "missing field `diagonal_inches`"},
        RefusalCase{"ManualArrayOfTwo", in_group("manual_reference", "[1,1]"),
                    "invalid length 2, expected struct ManualReference with 5 elements"},
        RefusalCase{"GeometryAspectOfThree",
                    in_group("sizing", R"({"target":)" + std::string(kGeometry) +
                                           R"(,"reference":[[1,1],{"diagonal_mm":1},[16,9,1]]})"),
                    "trailing characters"},
        RefusalCase{"PixelsRepeatedWidth",
                    in_group("sizing", R"({"reference":{"native_pixels":{"width":1,"width":2}}})"),
                    "duplicate field `width`"},
        RefusalCase{"PixelsUnknownKey",
                    in_group("sizing", R"({"reference":{"native_pixels":{"depth":1}}})"),
                    "unknown field `depth`, expected `width` or `height`"}),
    testing::case_name<RefusalCase>);

// Errors that are only found once a held value is complete point behind that value, at the next
// token after it, not at the offending key.
TEST(AppConfigRefusal, PointsBehindAHeldRouteOrStrategy) {
  // The key x starts at column 57 and the route's closing brace is at column 62. The reported
  // column 63 is the closing brace of the group, the first token after the complete route.
  auto route =
      parse_app_config(R"({"version":2,"groups":[{"id":0,"route":{"kind":"mirror","x":1}}]})");
  ASSERT_FALSE(route.has_value());
  EXPECT_EQ(route.error().to_display(),
            "unknown field `x`, expected `target_id` at line 1 column 63");
  auto strategy = parse_app_config(
      "{\"version\":2,\"groups\":[{\"id\":0,\"route\":[\"mirror\"],\n\"sizing_strategy\": 7 }]}");
  ASSERT_FALSE(strategy.has_value());
  // Uses to_display(), since the position is the point here; it appends the line and column to the
  // same message the table compares.
  EXPECT_EQ(strategy.error().to_display(), std::string(kNoCompatible) + " at line 2 column 22");
}

}  // namespace
}  // namespace vorn::config
