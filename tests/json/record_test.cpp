// The record-reading helpers, exercised through small records shaped like the system's own.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "support/case_text.h"

namespace vorn::json::sample {

// The enumerators stand in the same order as kRotationIds, because the reader turns a position in
// that array straight into a Rotation. Adding or moving one here means doing the same there.
enum class Rotation { Deg0, Deg90, Deg180, Deg270 };

// Position is the meaning here: "deg270" is index 3, which becomes Rotation::Deg270. The same
// order shows up in the text of the unknown-variant message, so reordering changes an expected
// string in the tests too.
constexpr std::array<std::string_view, 4> kRotationIds{"deg0", "deg90", "deg180", "deg270"};

// Matches a name without data, written as "deg90" or as {"deg90": null}, and casts its index. On
// failure the error is passed on unchanged and out keeps its earlier value.
Status read_value(Reader& in, Rotation& out) {
  auto index = in.read_unit_variant(kRotationIds);
  if (!index) return std::unexpected(index.error());
  out = static_cast<Rotation>(*index);
  return {};
}

// The zero defaults matter where a whole ratio may be left out: Screen then keeps 0 by 0 instead
// of failing.
struct AspectRatio {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const AspectRatio&) const = default;
};

// The leading text is what error messages print after "expected". The field order fixes the array
// form, so [16, 9] is width 16 and height 9. Neither field is marked as defaulted, so leaving one
// out is an error.
constexpr Record kAspectRatio{"struct AspectRatio", field<&AspectRatio::width>("width"),
                              field<&AspectRatio::height>("height")};

// The overload is chosen by the type of out and does not care whether the Reader stands over
// document text or over a Value already parsed; the HeldValues test calls it directly on the
// latter.
Status read_value(Reader& in, AspectRatio& out) { return kAspectRatio.read(in, out); }

// Five fields: three required, an optional record and a defaulted choice.
struct ManualReference {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // An integer literal is accepted for a double: 27 in a document reads as 27.0.
  double diagonal_inches = 0;
  // A missing key and an explicit null both end as unset.
  std::optional<AspectRatio> aspect_ratio;
  // This field has a default but is not optional, so it may be left out while a null in its place
  // is refused.
  Rotation rotation = Rotation::Deg0;
  bool operator==(const ManualReference&) const = default;
};

// The first three fields are required and come first, so the array form may stop after them: [10,
// 20, 1.5] is complete, while [1, 2] fails with "invalid length 2". That message still counts 5
// elements, the defaulted ones included.
constexpr Record kManualReference{
    "struct ManualReference",
    field<&ManualReference::width>("width"),
    field<&ManualReference::height>("height"),
    field<&ManualReference::diagonal_inches>("diagonal_inches"),
    field<&ManualReference::aspect_ratio>("aspect_ratio", Presence::Defaulted),
    field<&ManualReference::rotation>("rotation", Presence::Defaulted)};

Status read_value(Reader& in, ManualReference& out) { return kManualReference.read(in, out); }

// A choice with data as a single-key object, or without data as a string.
struct ReferenceSource {
  // Whether the string is set, not what it holds, tells the two choices apart.
  std::optional<std::string> display;  // unset: manual
  bool operator==(const ReferenceSource&) const = default;
};

// The lambda in read_value tests the index by number, so "display" has to stay at 0 and "manual"
// at 1.
constexpr std::array<std::string_view, 2> kSourceNames{"display", "manual"};

// The reader finds the name and hands over its index together with a Variant for the data behind
// it. The lambda must then ask for the data in the form that choice has, and that request is what
// accepts or refuses what was written.
Status read_value(Reader& in, ReferenceSource& out) {
  return in.read_enum(kSourceNames, [&](std::size_t index, Variant& data) -> Status {
    // Asking for the unit form is what refuses data on this choice: "manual" and {"manual": null}
    // pass, {"manual": 1} gives "expected unit". Nothing is written to out, whose default state
    // already means manual.
    if (index == 1) return data.unit();
    // The string has to exist before it can be read into, since dereferencing an unset optional is
    // undefined.
    out.display.emplace();
    return data.value(*out.display);
  });
}

// A choice whose data is a struct.
struct Dimensions {
  double width = 0;
  double height = 0;
  bool operator==(const Dimensions&) const = default;
};

using Measurement = std::variant<Dimensions, double>;

// Unknown keys are passed over here, so a "depth" beside width and height does no harm. Both named
// fields are still required, and the array form [1] is refused for its length.
constexpr Record kDimensions =
    Record{"struct variant PhysicalMeasurement::DimensionsMm", field<&Dimensions::width>("width"),
           field<&Dimensions::height>("height")}
        .skip_unknown_keys();

// Index 0 carries a record and index 1 a bare number. The branches in read_value depend on this
// order.
constexpr std::array<std::string_view, 2> kMeasurementNames{"dimensions_mm", "diagonal_mm"};

Status read_value(Reader& in, Measurement& out) {
  return in.read_enum(kMeasurementNames, [&](std::size_t index, Variant& data) -> Status {
    // emplace switches the variant to this alternative and returns a reference to it, so the
    // fields are read in place. If reading fails, out has already changed its alternative, so its
    // value is of use only after success.
    if (index == 0) return data.fields(kDimensions, out.emplace<Dimensions>());
    return data.value(out.emplace<double>());
  });
}

// A union tagged by "kind", read from the held value.
struct Screen {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Not an optional: when the key is absent the ratio stays 0 by 0, which cannot be told from a
  // ratio written that way.
  AspectRatio aspect_ratio;
  // A null is refused here as well, but in the held form the wording is "expected string or map",
  // where text read directly gives "expected value".
  Rotation rotation = Rotation::Deg0;
  bool operator==(const Screen&) const = default;
};

// Width and height are required. The other two fall back to the member defaults of Screen, so a
// change to those defaults changes what a shorter document means.
constexpr Record kScreen{"struct Screen", field<&Screen::width>("width"),
                         field<&Screen::height>("height"),
                         field<&Screen::aspect_ratio>("aspect_ratio", Presence::Defaulted),
                         field<&Screen::rotation>("rotation", Presence::Defaulted)};

Status read_value(Reader& in, Screen& out) { return kScreen.read(in, out); }

struct Mirror {
  std::optional<std::string> target_id;
  bool operator==(const Mirror&) const = default;
};

struct StreamOnly {
  Screen screen;
  bool operator==(const StreamOnly&) const = default;
};

using Route = std::variant<Mirror, StreamOnly>;

// With its one field defaulted, {"kind": "mirror"} or ["mirror"] is a whole route. Unknown keys
// are not skipped, so a "screen" beside this kind is refused.
constexpr Record kMirror{"struct variant Route::Mirror",
                         field<&Mirror::target_id>("target_id", Presence::Defaulted)};
// The tag is not counted among the elements: ["stream_only"] is reported as length 0 where 1
// element is expected.
constexpr Record kStreamOnly{"struct variant Route::StreamOnly",
                             field<&StreamOnly::screen>("screen")};
// The order matches the branches of the lambda below: 0 reads a Mirror, anything else a
// StreamOnly.
constexpr std::array<std::string_view, 2> kRouteKinds{"mirror", "stream_only"};

// The kind decides which record applies, yet it may come last, as in a route that gives "screen"
// before "kind". The other entries are therefore held back until the kind is known, and the lambda
// reads them through a second Reader that no longer contains the kind. In the array form the first
// element is the kind and the rest are the fields by position.
Status read_value(Reader& in, Route& out) {
  return in.read_tagged("internally tagged enum Route", "kind", kRouteKinds,
                        [&](std::size_t index, Reader& data) -> Status {
                          // The emplaced alternative is filled from data, not from in: the outer
                          // reader has already taken in the whole route by then.
                          if (index == 0) return kMirror.read(data, out.emplace<Mirror>());
                          return kStreamOnly.read(data, out.emplace<StreamOnly>());
                        });
}

// Several shapes tried in turn: a current name, or a legacy object with a checked value.
enum class Strategy { MatchPhysicalSize, RoundedScale, IntegerScale };

// In step with the enumerators of Strategy, since the index is cast: "rounded_scale" is 1,
// Strategy::RoundedScale.
constexpr std::array<std::string_view, 3> kStrategyIds{"match_physical_size", "rounded_scale",
                                                       "integer_scale"};

struct Legacy {
  // The width of this type decides which error appears. 9 fits a byte, so it reaches the range
  // check and gets that message; 300 does not fit, so the shape itself fails and the general
  // message is given.
  std::uint8_t max_scale = 0;
};

// Extra keys such as "note" are ignored. The record's own errors do not reach the caller, because
// read_value below drops a failed attempt at this shape.
constexpr Record kLegacy =
    Record{"struct LegacyIntegerScale", field<&Legacy::max_scale>("max_scale")}.skip_unknown_keys();
// With a single name the index can only be 0, which is why the lambda below ignores it.
constexpr std::array<std::string_view, 1> kLegacyNames{"integer_scale"};

// Holds the value once and tries two shapes on it: first a plain current name, then the legacy
// object. A failed first attempt is not an error, it just leads to the second; the legacy scale is
// checked and then discarded, as the result is an enumerator alone.
Status read_value(Reader& in, Strategy& out) {
  Value held;
  // Malformed text ends here with its own message and place, before the shapes are tried, so it is
  // not hidden behind the "did not match" message.
  if (auto status = in.read(held); !status) return status;
  Reader current(held);
  // Takes "integer_scale" and {"integer_scale": null}. For {"integer_scale": {"max_scale": 4}} the
  // data is not a unit, the error is dropped and control falls through to the legacy shape.
  if (auto index = current.read_unit_variant(kStrategyIds)) {
    out = static_cast<Strategy>(*index);
    return {};
  }
  Legacy legacy;
  // A new Reader starts from the beginning of the held value, whatever the first attempt had
  // already consumed.
  Reader old(held);
  // Reading by record also allows the array form, so [4] works like {"max_scale": 4}. An empty
  // object fits neither shape: it is refused as a unit and lacks max_scale here.
  if (old.read_enum(kLegacyNames,
                    [&](std::size_t, Variant& data) { return data.fields(kLegacy, legacy); })) {
    // Runs once the shape has fitted, so a wrong number gets this precise message instead of the
    // general one. The limits themselves are allowed: 1 and 8 pass, 0 and 9 do not.
    if (legacy.max_scale < 1 || legacy.max_scale > 8)
      return Reader::fail("legacy max_scale must be between 1 and 8");
    out = Strategy::IntegerScale;
    return {};
  }
  // Errors raised from held values carry no place of their own and get the one just behind the
  // value. With "strategy": "integer" ending at column 60, the report says column 61.
  return Reader::fail("data did not match any variant of untagged enum Compatible");
}

// The record around them all.
struct Group {
  std::uint32_t id = 0;
  // A default-built Route holds its first alternative, a Mirror without a target. mirror_group
  // relies on that, so swapping the alternatives would change what it returns.
  Route route;
  std::vector<std::uint16_t> ports;
  std::optional<ReferenceSource> reference_source;
  std::optional<ManualReference> manual_reference;
  std::optional<Measurement> physical;
  std::optional<Strategy> strategy;
  bool operator==(const Group&) const = default;
};

// Id and route are required and lead the list, so the array form needs at least two values and may
// stop anywhere after them. When both keys are missing, the first in this order, id, is the one
// reported.
constexpr Record kGroup{"struct Group",
                        field<&Group::id>("id"),
                        field<&Group::route>("route"),
                        field<&Group::ports>("ports", Presence::Defaulted),
                        field<&Group::reference_source>("reference_source", Presence::Defaulted),
                        field<&Group::manual_reference>("manual_reference", Presence::Defaulted),
                        field<&Group::physical>("physical", Presence::Defaulted),
                        field<&Group::strategy>("strategy", Presence::Defaulted)};

Status read_value(Reader& in, Group& out) { return kGroup.read(in, out); }

// A record that skips keys it does not know and needs its later values in the array form.
struct Reply {
  bool ok = false;
  std::optional<std::uint16_t> port;
  std::optional<std::string> message;
  bool operator==(const Reply&) const = default;
};

// DefaultedKey and Defaulted differ in the array form. The port may be absent as a key, but its
// position must be filled; the message may be left off in either form. So [false, 8080] reads and
// [true] does not.
constexpr Record kReply = Record{"struct Reply", field<&Reply::ok>("ok"),
                                 field<&Reply::port>("port", Presence::DefaultedKey),
                                 field<&Reply::message>("message", Presence::Defaulted)}
                              .skip_unknown_keys();

Status read_value(Reader& in, Reply& out) { return kReply.read(in, out); }

}  // namespace vorn::json::sample

namespace vorn::json {
namespace {

using namespace sample;

// Folds success and failure into one string, so a text that is wrongly accepted shows up as
// "accepted" against the expected message instead of needing a separate check.
template <class T>
std::string refusal(std::string_view text) {
  auto value = read_document<T>(text);
  return value ? std::string("accepted") : value.error().to_display();
}

// Sets the id alone and leaves the rest at its defaults, the route being a mirror without a
// target. Tests compare against it directly or use it as a starting point.
Group mirror_group(std::uint32_t id) {
  Group group;
  group.id = id;
  return group;
}

TEST(RecordReading, TakesKeysInAnyOrderAndLeavesDefaultedFieldsAlone) {
  auto group = read_document<Group>(R"({"route": {"kind": "mirror"}, "id": 3})");
  ASSERT_TRUE(group.has_value()) << group.error().to_display();
  EXPECT_EQ(*group, mirror_group(3));

  // One document that covers each field with the less usual spellings: kind after screen, height
  // before width, a ratio as an array, names as single-key objects and a nested unknown "depth".
  // Inside the raw string the backslashes are left for the JSON reader to decode.
  auto full = read_document<Group>(R"({
    "strategy": {"rounded_scale": null},
    "manual_reference": {"rotation": {"deg90": null}, "diagonal_inches": 27, "height": 1440,
                         "width": 2560, "aspect_ratio": [16, 9]},
    "reference_source": {"display": "\\\\?\\DISPLAY#A\"B\t"},
    "physical": {"dimensions_mm": {"width": 596.7, "depth": [1, {"x": null}], "height": 335}},
    "ports": [47989, 0],
    "id": 1,
    "route": {"screen": {"width": 1920, "height": 1080, "aspect_ratio": {"height": 9, "width": 16},
                         "rotation": {"deg270": {}}},
              "kind": "stream_only"}})");
  ASSERT_TRUE(full.has_value()) << full.error().to_display();
  Group expected = mirror_group(1);
  expected.route = StreamOnly{Screen{1920, 1080, AspectRatio{16, 9}, Rotation::Deg270}};
  expected.ports = {47989, 0};
  // Here the compiler resolves the escapes, while in the raw string above the reader does. Both
  // rules agree on these escapes, so the same spelling gives the same characters.
  expected.reference_source = ReferenceSource{"\\\\?\\DISPLAY#A\"B\t"};
  expected.manual_reference =
      ManualReference{2560, 1440, 27.0, AspectRatio{16, 9}, Rotation::Deg90};
  expected.physical = Dimensions{596.7, 335.0};
  expected.strategy = Strategy::RoundedScale;
  EXPECT_EQ(*full, expected);
}

TEST(RecordReading, NullIsUnsetForOptionalFields) {
  // Compared with a group whose optionals were not touched, which shows that null and absence give
  // equal results, inside the route as well.
  auto group = read_document<Group>(
      R"({"id": 0, "route": {"kind": "mirror", "target_id": null}, "reference_source": null,
          "manual_reference": null, "physical": null, "strategy": null})");
  ASSERT_TRUE(group.has_value()) << group.error().to_display();
  EXPECT_EQ(*group, mirror_group(0));
}

TEST(RecordReading, ArrayFormReadsFieldsByPosition) {
  // The values go to id, route, ports and reference_source in that order; the remaining three
  // fields are defaulted and may be missing at the end.
  auto group = read_document<Group>(R"([7, ["mirror", "\\\\.\\DISPLAY1"], [], "manual"])");
  ASSERT_TRUE(group.has_value()) << group.error().to_display();
  Group expected = mirror_group(7);
  expected.route = Mirror{"\\\\.\\DISPLAY1"};
  // An empty ReferenceSource is not the same as an unset one: the optional holds a value, and that
  // value means manual.
  expected.reference_source = ReferenceSource{};
  EXPECT_EQ(*group, expected);

  auto reference = read_document<ManualReference>("[10, 20, 1.5]");
  ASSERT_TRUE(reference.has_value()) << reference.error().to_display();
  EXPECT_EQ(*reference, (ManualReference{10, 20, 1.5, std::nullopt, Rotation::Deg0}));
}

TEST(RecordReading, UnknownKeysAreSkippedWhenTheRecordSaysSo) {
  auto reply = read_document<Reply>(
      R"({"pid": [1, {"deep": [[]]}], "ok": true, "port": null, "extra": "x", "message": "m"})");
  ASSERT_TRUE(reply.has_value()) << reply.error().to_display();
  EXPECT_EQ(*reply, (Reply{true, std::nullopt, "m"}));
  // The nesting limit counts a skipped value's brackets too: with the record's own object, 126
  // levels inside it are the most a document may hold.
  const auto deep = [](int levels) {
    // Opens and closes the given number of nested arrays under an unknown key, so the depth is
    // reached purely inside a skipped value.
    return R"({"ok": true, "pid": )" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  // 126 arrays and the record's object make 127 open levels, which pass; one more is refused. The
  // text before the brackets is 20 characters long, so the 127th bracket stands at column 147,
  // where the error is placed.
  EXPECT_EQ(refusal<Reply>(deep(126)), "accepted");
  EXPECT_EQ(refusal<Reply>(deep(127)), "recursion limit exceeded at line 1 column 147");
  // A skipped value must still be well-formed.
  EXPECT_EQ(refusal<Reply>(R"({"ok": true, "pid": [1,]})"), "expected value at line 1 column 24");
}

TEST(RecordReading, TrySeveralShapesOfOneValue) {
  // The first two texts are taken as a current name, the last two through the legacy record, once
  // as an object with an extra key and once as an array.
  for (const auto* text :
       {R"("integer_scale")", R"({"integer_scale": null})",
        R"({"integer_scale": {"max_scale": 4, "note": 1}})", R"({"integer_scale": [4]})"}) {
    auto strategy = read_document<Strategy>(text);
    ASSERT_TRUE(strategy.has_value()) << text << ": " << strategy.error().to_display();
    EXPECT_EQ(*strategy, Strategy::IntegerScale) << text;
  }
}

struct RefusalCase {
  std::string_view text;
  std::string_view display;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of RefusalCase.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << test::case_text(c.text); }

// Empty on purpose: the suites below share one test body and differ in their lists of cases.
class RefusedGroup : public testing::TestWithParam<RefusalCase> {};

// The whole message is compared, line and column included, so changing even a space in a case's
// JSON can shift the expected column.
TEST_P(RefusedGroup, GivesTheExactMessageAndPlace) {
  EXPECT_EQ(refusal<Group>(GetParam().text), GetParam().display);
}

// Columns count from 1. A wrong key or scalar is placed at its last character: in {"id": "7"} the
// closing quote is column 10. A wrong array or object is placed just before its bracket: in {"id":
// [1]} the bracket is column 8 and the report says 7.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedGroup,
    testing::Values(
        // Unknown keys list the fields: many, two, or one.
        RefusalCase{R"({"id": 0, "name": "x"})",
                    "unknown field `name`, expected one of `id`, `route`, `ports`, "
                    "`reference_source`, `manual_reference`, `physical`, `strategy` at line 1 "
                    "column 16"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": {"aspect_ratio": {"depth": 1}}})",
            "unknown field `depth`, expected `width` or `height` at line 1 column 84"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror", "screen": {}}})",
                    "unknown field `screen`, expected `target_id` at line 1 column 52"},
        // A key that only differs in case is another key.
        RefusalCase{R"({"ID": 0})",
                    "unknown field `ID`, expected one of `id`, `route`, `ports`, "
                    "`reference_source`, `manual_reference`, `physical`, `strategy` at line 1 "
                    "column 5"},
        // A duplicate is refused at its second key, before its value is read.
        RefusalCase{R"({"id": 0, "id": x})", "duplicate field `id` at line 1 column 14"},
        // Missing fields are named in declaration order after the closing brace.
        RefusalCase{"{\"ports\": []\n}", "missing field `id` at line 2 column 1"},
        RefusalCase{R"({"id": 1})", "missing field `route` at line 1 column 9"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": {"width": 1}})",
                    "missing field `height` at line 1 column 71"},
        // Unsigned fields take only integer literals within their range.
        RefusalCase{R"({"id": 4294967296})",
                    "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
        RefusalCase{R"({"id": -1})",
                    "invalid value: integer `-1`, expected u32 at line 1 column 9"},
        RefusalCase{R"({"id": 2e0})",
                    "invalid type: floating point `2.0`, expected u32 at line 1 column 10"},
        RefusalCase{R"({"id": -0})",
                    "invalid type: floating point `-0.0`, expected u32 at line 1 column 9"},
        RefusalCase{R"({"id": 1e16})",
                    "invalid type: floating point `1e+16`, expected u32 at line 1 column 11"},
        RefusalCase{R"({"id": "7"})",
                    "invalid type: string \"7\", expected u32 at line 1 column 10"},
        RefusalCase{R"({"id": null})", "invalid type: null, expected u32 at line 1 column 11"},
        RefusalCase{R"({"id": true})",
                    "invalid type: boolean `true`, expected u32 at line 1 column 11"},
        RefusalCase{R"({"id": [1]})", "invalid type: sequence, expected u32 at line 1 column 7"},
        RefusalCase{R"({"id": {}})", "invalid type: map, expected u32 at line 1 column 7"},
        RefusalCase{R"({"id": 0, "ports": [70000]})",
                    "invalid value: integer `70000`, expected u16 at line 1 column 25"},
        RefusalCase{R"({"id": 0, "ports": {}})",
                    "invalid type: map, expected a sequence at line 1 column 19"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": [1, 2, "x"]})",
                    "invalid type: string \"x\", expected f64 at line 1 column 69"},
        // A non-finite float is written as null: unset where optional, refused where not.
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": [1, 2, null]})",
                    "invalid type: null, expected f64 at line 1 column 70"},
        RefusalCase{R"("group")",
                    "invalid type: string \"group\", expected struct Group at line 1 column 7"},
        RefusalCase{"null", "invalid type: null, expected struct Group at line 1 column 4"},
        // The array form: a short array names the first missing position, a long one is refused.
        RefusalCase{"[]",
                    "invalid length 0, expected struct Group with 7 elements at line 1 column 2"},
        RefusalCase{"[1]",
                    "invalid length 1, expected struct Group with 7 elements at line 1 column 3"},
        RefusalCase{R"([1, ["mirror"], [], null, null, null, null, 8])",
                    "trailing characters at line 1 column 45"},
        RefusalCase{R"([1, ["mirror"], [], null, null, null, null,])",
                    "trailing comma at line 1 column 44"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": [1, 2]})",
                    "invalid length 2, expected struct ManualReference with 5 elements at line 1 "
                    "column 65"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": [1, 2, 3, [1, 2, 3]]})",
            "trailing characters at line 1 column 77"}));

// The expected kind in these messages follows from what the lambda asked for: data.value gives
// "newtype variant", data.fields gives "struct variant" and data.unit gives "unit". A bad name is
// placed at its closing quote, as with "Manual" at column 67, but a good name that lacks its data
// is placed one past it, as with "display" at column 69.
INSTANTIATE_TEST_SUITE_P(
    Choices, RefusedGroup,
    testing::Values(
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": "display"})",
                    "invalid type: unit variant, expected newtype variant at line 1 column 69"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": "Manual"})",
                    "unknown variant `Manual`, expected `display` or `manual` at line 1 column 67"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": {"manual": 1}})",
                    "invalid type: integer `1`, expected unit at line 1 column 71"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": {}})",
                    "expected value at line 1 column 61"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": {"manual": null, "x": 1}})",
            "expected value at line 1 column 74"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": {1: null}})",
                    "key must be a string at line 1 column 61"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": {"manual" null}})",
            "expected `:` at line 1 column 70"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "reference_source": 5})",
                    "expected value at line 1 column 60"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "physical": "dimensions_mm"})",
                    "invalid type: unit variant, expected struct variant at line 1 column 67"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "physical": {"dimensions_mm": null}})",
            "invalid type: null, expected struct variant PhysicalMeasurement::DimensionsMm "
            "at line 1 column 73"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "physical": {"dimensions_mm": [1]}})",
                    "invalid length 1, expected struct variant PhysicalMeasurement::DimensionsMm "
                    "with 2 elements at line 1 column 72"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror"}, "physical": {"diagonal": 1}})",
                    "unknown variant `diagonal`, expected `dimensions_mm` or `diagonal_mm` at line "
                    "1 column 62"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": [1, 2, 3, null, "deg45"]})",
            "unknown variant `deg45`, expected one of `deg0`, `deg90`, `deg180`, `deg270` "
            "at line 1 column 82"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "manual_reference": [1, 2, 3, null, null]})",
            "expected value at line 1 column 76"}));

// The kind itself is checked while the text is read, so a duplicate is placed at its second key.
// The remaining entries are judged after the route has ended: the unknown "Kind" is reported at
// column 56, just behind the route. Held arrays also word excess differently, with a length
// instead of "trailing characters".
INSTANTIATE_TEST_SUITE_P(
    TaggedAndHeld, RefusedGroup,
    testing::Values(
        RefusalCase{R"({"id": 0, "route": {"Kind": "mirror"}})",
                    "missing field `kind` at line 1 column 37"},
        RefusalCase{R"({"id": 0, "route": {"Kind": "mirror", "kind": "mirror"}})",
                    "unknown field `Kind`, expected `target_id` at line 1 column 56"},
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror", "kind": "mirror"}})",
                    "duplicate field `kind` at line 1 column 44"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "Mirror"}})",
            "unknown variant `Mirror`, expected `mirror` or `stream_only` at line 1 column 36"},
        RefusalCase{R"({"id": 0, "route": {"kind": 1}})",
                    "invalid type: integer `1`, expected variant identifier at line 1 column 29"},
        RefusalCase{
            R"({"id": 0, "route": "mirror"})",
            "invalid type: string \"mirror\", expected internally tagged enum Route at line "
            "1 column 27"},
        RefusalCase{R"({"id": 0, "route": []})", "missing field `kind` at line 1 column 21"},
        // Errors inside the held remainder take the place behind the route.
        RefusalCase{R"({"id": 0, "route": {"kind": "stream_only"}})",
                    "missing field `screen` at line 1 column 43"},
        RefusalCase{R"({"route": {"kind": "mirror", "target_id": 5} , "id": 0})",
                    "invalid type: integer `5`, expected a string at line 1 column 45"},
        RefusalCase{R"({"id": 0, "route": ["stream_only"]})",
                    "invalid length 0, expected struct variant Route::StreamOnly with 1 element at "
                    "line 1 column 35"},
        RefusalCase{R"({"id": 0, "route": ["mirror", "a", "b"]})",
                    "invalid length 2, expected 1 element in sequence at line 1 column 40"},
        RefusalCase{R"({"id": 0, "route": {"kind": "stream_only", "screen": {"width": 1920.0}}})",
                    "invalid type: floating point `1920.0`, expected u32 at line 1 column 72"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "stream_only", "screen": {"width": 1, "height": 1, "aspect_ratio": [16, 9, 1]}}})",
            "invalid length 3, expected 2 elements in sequence at line 1 column 108"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "stream_only", "screen": {"width": 1, "height": 1, "rotation": null}}})",
            "invalid type: null, expected string or map at line 1 column 98"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "stream_only", "screen": {"width": 1, "height": 1, "rotation": {}}}})",
            "invalid value: map, expected map with a single key at line 1 column 96"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "stream_only", "screen": {"width": 1, "height": 1, "rotation": {"deg0": 1}}}})",
            "invalid type: integer `1`, expected unit at line 1 column 105"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "stream_only", "screen": {"width": 1, "height": 1, "width": 2}}})",
            "duplicate field `width` at line 1 column 92"},
        // Several shapes: a fitting shape's own check, or the one message for no shape at all.
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "strategy": {"integer_scale": {"max_scale": 9}}})",
            "legacy max_scale must be between 1 and 8 at line 1 column 87"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "strategy": {"integer_scale": {"max_scale": 300}}})",
            "data did not match any variant of untagged enum Compatible at line 1 column 89"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "strategy": "integer"})",
            "data did not match any variant of untagged enum Compatible at line 1 column 61"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "strategy": {"integer_scale": {}}})",
            "data did not match any variant of untagged enum Compatible at line 1 column 73"},
        RefusalCase{
            R"({"id": 0, "route": {"kind": "mirror"}, "strategy": {"integer_scale": [4], "x": 1}})",
            "data did not match any variant of untagged enum Compatible at line 1 column 82"},
        // A syntax error inside a held value is reported as such, where it is.
        RefusalCase{R"({"id": 0, "route": {"kind": "mirror", "x": [1 2]}})",
                    "expected `,` or `]` at line 1 column 47"}));

TEST(ArrayFormDefaults, ValuesThatMayBeLeftOffAndOnesThatMayNot) {
  auto reply = read_document<Reply>("[false, 8080]");
  ASSERT_TRUE(reply.has_value()) << reply.error().to_display();
  EXPECT_EQ(*reply, (Reply{false, 8080, std::nullopt}));
  // The port may be absent as a key, but the array form still needs it.
  EXPECT_EQ(refusal<Reply>(R"({"ok": true})"), "accepted");
  EXPECT_EQ(refusal<Reply>("[true]"),
            "invalid length 1, expected struct Reply with 3 elements at line 1 column 6");
  // Skipping unknown keys does not relax the rule on known ones: a repeated key is still refused,
  // at its closing quote in column 17.
  EXPECT_EQ(refusal<Reply>(R"({"ok": true, "ok": false})"),
            "duplicate field `ok` at line 1 column 17");
}

TEST(HeldValues, ReadWithTheSameRecordsOutsideADocument) {
  auto value = parse(R"({"width": 16, "height": 9})");
  ASSERT_TRUE(value.has_value());
  Reader held(*value);
  AspectRatio ratio;
  ASSERT_TRUE(read_value(held, ratio).has_value());
  EXPECT_EQ(ratio, (AspectRatio{16, 9}));

  // Height is missing too, yet the error expected below is the one for width: the wrong value is
  // met before the check for missing fields.
  const Value wrong = Value::object({{"width", Value::floating(1.5)}});
  Reader wrong_reader(wrong);
  auto status = read_value(wrong_reader, ratio);
  ASSERT_FALSE(status.has_value());
  // Built from a message alone, without line or column, since a Value read outside a document has
  // no text to point into.
  EXPECT_EQ(status.error(), Error("invalid type: floating point `1.5`, expected u32"));
}

}  // namespace
}  // namespace vorn::json
