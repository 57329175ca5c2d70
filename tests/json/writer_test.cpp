/*
 * Pins the exact text the JSON writer produces for numbers, strings, containers and optional
 * fields, in the pretty and the compact layout. One sample document serves both layout tests and
 * the round trip, while the string tests pass single texts or drive a Writer by hand. Where the
 * output is valid input for the reader, several tests parse it again and compare the values, so
 * writer and reader have to agree.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/debug_text.h"
#include "json/reader.h"

namespace vorn::json {
namespace {

struct FloatCase {
  double value;
  std::string_view text;
};

// gtest finds this by argument-dependent lookup and uses it to show the parameter, so a failing
// case prints its number in readable form.
void PrintTo(const FloatCase& c, std::ostream* os) { *os << core::debug_float(c.value); }

class FloatText : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, IsTheShortestRoundTripInTheLayout) {
  EXPECT_EQ(float_text(GetParam().value), GetParam().text);
  // Infinities and NaN are written as null, which does not read back as a float, so the round trip
  // is checked for finite values alone.
  if (!std::isfinite(GetParam().value)) return;
  auto back = parse(GetParam().text);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->kind(), Value::Kind::Float);
  EXPECT_EQ(back->as_float(), GetParam().value);
  // -0.0 == 0.0 holds, so the comparison above cannot notice a lost sign.
  EXPECT_EQ(std::signbit(back->as_float()), std::signbit(GetParam().value));
}

// Whole numbers keep ".0" so that they read back as floats. The cases sit on both sides of each
// change of notation: 0.00001 is plain but 1e-6 has an exponent, and 1e15 is plain but 1e16
// becomes "1e+16". 0.1 + 0.2 needs 17 digits to come back as the same double, and 5e-324 and
// 1.7976931348623157e308 are the smallest and largest positive doubles.
INSTANTIATE_TEST_SUITE_P(
    Rule, FloatText,
    testing::Values(FloatCase{27, "27.0"}, FloatCase{0, "0.0"}, FloatCase{-0.0, "-0.0"},
                    FloatCase{15.6, "15.6"}, FloatCase{685.8, "685.8"},
                    FloatCase{0.00254, "0.00254"}, FloatCase{0.00001, "0.00001"},
                    FloatCase{1e-6, "1e-6"}, FloatCase{1.5e-7, "1.5e-7"},
                    FloatCase{0.1 + 0.2, "0.30000000000000004"},
                    FloatCase{1e15, "1000000000000000.0"}, FloatCase{1e16, "1e+16"},
                    FloatCase{1.25e20, "1.25e+20"},
                    FloatCase{123456789012345.6, "123456789012345.6"}, FloatCase{-2.5, "-2.5"},
                    FloatCase{-1e100, "-1e+100"}, FloatCase{5e-324, "5e-324"},
                    FloatCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                    FloatCase{std::numeric_limits<double>::infinity(), "null"},
                    FloatCase{-std::numeric_limits<double>::infinity(), "null"},
                    FloatCase{std::numeric_limits<double>::quiet_NaN(), "null"}));

// Combines nested containers, an empty object, an empty array, a null and three kinds of number,
// so one document covers the separators and indents of both layouts.
Value sample_document() {
  return Value::object(
      {{"version", Value::unsigned_integer(2)},
       {"groups",
        Value::array({Value::object({{"id", Value::unsigned_integer(0)},
                                     {"route", Value::object({{"kind", Value::string("mirror")}})},
                                     {"flags", Value::array({Value::boolean(true), Value()})}}),
                      Value::object({})})},
       {"empty", Value::array({})},
       {"offset", Value::signed_integer(-1920)},
       {"diagonal", Value::floating(27)}});
}

// Empty containers stay on one line as {} and [], even between members that are spread over
// several lines.
TEST(PrettyLayout, TwoBlanksPerLevelAndNoFinalLineFeed) {
  EXPECT_EQ(to_text(sample_document()),
            "{\n"
            "  \"version\": 2,\n"
            "  \"groups\": [\n"
            "    {\n"
            "      \"id\": 0,\n"
            "      \"route\": {\n"
            "        \"kind\": \"mirror\"\n"
            "      },\n"
            "      \"flags\": [\n"
            "        true,\n"
            "        null\n"
            "      ]\n"
            "    },\n"
            "    {}\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"offset\": -1920,\n"
            "  \"diagonal\": 27.0\n"
            "}");
}

TEST(PrettyLayout, StartsAtTheGivenLevel) {
  const Value value = Value::object(
      {{"id", Value::string("default")}, {"list", Value::array({Value::unsigned_integer(1)})}});
  // The level shifts each line but the first, which follows whatever the caller has already
  // written. At level 3 the members stand at 8 blanks, the list element at 10 and the closing
  // brace at 6.
  EXPECT_EQ(to_text(value, Layout::Pretty, 3),
            "{\n"
            "        \"id\": \"default\",\n"
            "        \"list\": [\n"
            "          1\n"
            "        ]\n"
            "      }");
  EXPECT_EQ(to_text(Value::object({})), "{}");
  EXPECT_EQ(to_text(Value::unsigned_integer(7)), "7");
}

TEST(CompactLayout, OneLineWithoutBlanks) {
  EXPECT_EQ(to_text(sample_document(), Layout::Compact),
            R"({"version":2,"groups":[{"id":0,"route":{"kind":"mirror"},"flags":[true,null]},{}],)"
            R"("empty":[],"offset":-1920,"diagonal":27.0})");
}

TEST(Strings, EscapeQuotesBackslashesAndControlCharactersOnly) {
  EXPECT_EQ(to_text(std::string_view("\"\\/\b\f\n\r\t\x01\x1f\x7f")),
            R"("\"\\/\b\f\n\r\t\u0001\u001f)"
            "\x7f\"");
  EXPECT_EQ(to_text(std::string_view("caf\xC3\xA9 \xF0\x9F\x96\xA5")),
            "\"caf\xC3\xA9 \xF0\x9F\x96\xA5\"");
  // The length is given because a view made from the bare literal would end at the zero byte.
  EXPECT_EQ(to_text(std::string_view("a\0b", 3)), R"("a\u0000b")");
}

// Texts are read eight bytes at a time: a byte is escaped or kept wherever it stands, its
// neighbours in value included.
TEST(Strings, EachByteIsEscapedOrKeptAtEveryPlaceInALongText) {
  // Each escaped byte comes with the values next to it: '!' and '#' around the quote, '[' and ']'
  // around the backslash, and the blank just above 0x1f. 0xc3 has its high bit set, which a test
  // treating bytes as signed could take for a control character.
  const std::pair<char, std::string_view> cases[] = {
      {'"', "\\\""},     {'\\', "\\\\"}, {'\n', "\\n"},    {'\x1f', "\\u001f"},
      {'\0', "\\u0000"}, {' ', " "},     {'!', "!"},       {'#', "#"},
      {'[', "["},        {']', "]"},     {'\x7f', "\x7f"}, {'\xc3', "\xc3"}};
  for (const auto& [byte, written] : cases) {
    // Twenty bytes make two groups of eight and a rest of four, so the byte visits each position
    // in a group and in the rest.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string text(20, 'a');
      text[at] = byte;
      // With at = 3 this is 3 letters, the written form and 16 letters.
      const std::string expected =
          "\"" + std::string(at, 'a') + std::string(written) + std::string(19 - at, 'a') + "\"";
      EXPECT_EQ(to_text(std::string_view(text)), expected)
          << static_cast<int>(byte) << " at " << at;
    }
  }
}

TEST(Strings, ADisplayIdWithQuoteBackslashAndTabRoundTrips) {
  // The id needs three different escapes in one string; its two leading backslashes become four in
  // the text.
  const std::string id = "\\\\?\\DISPLAY#\"Dell\"\t#{e6f07b5f}";
  Writer out;
  out.begin_object();
  out.field("target_id", id);
  out.end_object();
  EXPECT_EQ(out.text(),
            "{\n  \"target_id\": \"\\\\\\\\?\\\\DISPLAY#\\\"Dell\\\"\\t#{e6f07b5f}\"\n}");
  auto back = parse(out.text());
  ASSERT_TRUE(back.has_value()) << back.error().to_display();
  EXPECT_EQ(back->find("target_id")->as_string(), id);
}

TEST(Records, OptionalFieldsAreLeftOutOrWrittenAsNull) {
  Writer out(Layout::Compact);
  out.begin_object();
  // An empty optional_field drops the key as well, and no comma is left before the next field.
  // field() with an empty optional keeps the key and writes null, as the refresh rate below shows.
  out.optional_field("diagonal_inches", std::optional<double>());
  out.optional_field("aspect", std::optional<std::uint32_t>(16));
  out.field("preferred_refresh_millihz", std::optional<std::uint32_t>());
  out.field("ids", std::vector<std::string>{"a", "b"});
  out.end_object();
  EXPECT_EQ(out.text(), R"({"aspect":16,"preferred_refresh_millihz":null,"ids":["a","b"]})");
}

TEST(RoundTrip, ParsedDocumentsAreWrittenBackIdentically) {
  const std::string text = to_text(sample_document());
  auto back = parse(text);
  ASSERT_TRUE(back.has_value()) << back.error().to_display();
  // Equality tells kinds apart, so this also shows that 27.0 comes back as a float and -1920 as a
  // signed integer.
  EXPECT_EQ(*back, sample_document());
  EXPECT_EQ(to_text(*back), text);
}

}  // namespace
}  // namespace vorn::json
