/*
 * Pins which JSON texts the reader accepts, the values it builds from them, and the exact wording
 * and position of its errors. Refused documents run through outcome(), which reduces a parse to
 * its error text, while the number, string and object tests compare the parsed Value with one
 * built by hand. Since error texts are compared whole, a change to a message, or to how lines and
 * columns are counted, shows up here.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/case_text.h"

namespace vorn::json {
namespace {

// For example, nested(2) gives "[[]]"; the count must not be negative, because it is converted to
// an unsigned string length.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// What reading a whole document as a generic value gives: "" when it is accepted, else the
// error's display text.
std::string outcome(std::string_view text) {
  auto value = parse(text);
  return value ? std::string() : value.error().to_display();
}

struct SyntaxCase {
  std::string text;
  std::string display;
};

void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << test::case_text(c.text); }

class RefusedDocument : public testing::TestWithParam<SyntaxCase> {};

TEST_P(RefusedDocument, NamesTheFaultAndWhereReadingStopped) {
  EXPECT_EQ(outcome(GetParam().text), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, RefusedDocument,
    testing::Values(
        SyntaxCase{"", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{" \n\t\r ", "EOF while parsing a value at line 2 column 3"},
        SyntaxCase{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        SyntaxCase{"\f{}", "expected value at line 1 column 1"},
        SyntaxCase{"[1, 2", "EOF while parsing a list at line 1 column 5"},
        SyntaxCase{"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
        SyntaxCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        SyntaxCase{"[1, ", "EOF while parsing a value at line 1 column 4"},
        SyntaxCase{"-", "EOF while parsing a value at line 1 column 1"},
        SyntaxCase{"tr", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        SyntaxCase{"nul1", "expected ident at line 1 column 4"},
        SyntaxCase{"[1, ?]", "expected value at line 1 column 5"},
        SyntaxCase{"[,1]", "expected value at line 1 column 2"},
        SyntaxCase{"\"a\\x\"", "invalid escape at line 1 column 4"},
        SyntaxCase{"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        SyntaxCase{"01", "invalid number at line 1 column 2"},
        SyntaxCase{"-x", "invalid number at line 1 column 2"},
        SyntaxCase{"1.", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1.e5", "invalid number at line 1 column 3"},
        SyntaxCase{"1e+", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"1ex", "invalid number at line 1 column 3"},
        SyntaxCase{"1e400", "number out of range at line 1 column 5"},
        SyntaxCase{"-1.5e999", "number out of range at line 1 column 8"},
        SyntaxCase{"\"\xC3\x28\"", "invalid unicode code point at line 1 column 4"},
        SyntaxCase{"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
        SyntaxCase{"\"a\tb\"",
                   "control character (\\u0000-\\u001F) found while parsing a string "
                   "at line 1 column 3"},
        SyntaxCase{"\"a\nb\"",
                   "control character (\\u0000-\\u001F) found while parsing a string "
                   "at line 2 column 0"},
        SyntaxCase{"{1: 2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"{,}", "key must be a string at line 1 column 2"},
        SyntaxCase{"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        SyntaxCase{"\"\\ud800\\u0041\"",
                   "lone leading surrogate in hex escape at line 1 column 13"},
        SyntaxCase{"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        SyntaxCase{"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
        SyntaxCase{"[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"{\"a\": 1,}", "trailing comma at line 1 column 9"},
        SyntaxCase{"{} {}", "trailing characters at line 1 column 4"},
        SyntaxCase{"{}\n\n x", "trailing characters at line 3 column 2"},
        SyntaxCase{"{\n  \"a\": [\n    1,\n    x\n  ]\n}", "expected value at line 4 column 5"},
        // Runs of blanks longer than a word, ended by a byte that is not a blank.
        SyntaxCase{"[" + std::string(11, ' ') + "\f]", "expected value at line 1 column 13"},
        SyntaxCase{"[1,\n" + std::string(17, ' ') + "]", "trailing comma at line 2 column 18"},
        SyntaxCase{"{\"a\":" + std::string(8, ' ') + "\t" + std::string(8, ' ') + "\n   x}",
                   "expected value at line 2 column 4"},
        SyntaxCase{
            std::string(16, ' ') + "\n" + std::string(24, ' ') + "[]" + std::string(9, ' ') + "1",
            "trailing characters at line 2 column 36"},
        SyntaxCase{nested(128), "recursion limit exceeded at line 1 column 128"},
        SyntaxCase{std::string(127, '[') + "{" + std::string(127, ']'),
                   "recursion limit exceeded at line 1 column 128"}));

TEST(DocumentBounds, AcceptsWhitespaceAroundOneValueAndTheNestingLimit) {
  EXPECT_EQ(outcome(" \t\r\n{} \n\r\t "), "");
  // The deepest nesting accepted; the table above refuses level 128 at its opening bracket, and an
  // object counts as a level just like an array.
  EXPECT_EQ(outcome(nested(127)), "");
  EXPECT_EQ(outcome("[[]] "), "");
}

TEST(DocumentBounds, ErrorHasBothTextForms) {
  // A byte order mark is not skipped as whitespace: its first byte is already the unexpected one,
  // hence column 1.
  auto value = parse("\xEF\xBB\xBF{}");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), Error("expected value", 1, 1));
  EXPECT_EQ(value.error().to_display(), "expected value at line 1 column 1");
  EXPECT_EQ(value.error().to_debug(), R"(Error("expected value", line: 1, column: 1))");
  // The debug form escapes quotes and newlines in the message, so the result stays on one line.
  EXPECT_EQ(Error("say \"hi\"\n", 2, 7).to_debug(), R"(Error("say \"hi\"\n", line: 2, column: 7))");
  // An error that never left a held value has no place to name.
  EXPECT_EQ(Error("missing field `id`").to_display(), "missing field `id`");
}

struct NumberCase {
  std::string text;
  Value value;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.text; }

class NumberClass : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberClass, FollowsTheLiteral) {
  auto value = parse(GetParam().text);
  // Stops the test on a refused literal, because the value is dereferenced below.
  ASSERT_TRUE(value.has_value()) << value.error().to_display();
  EXPECT_EQ(*value, GetParam().value);
  if (value->kind() == Value::Kind::Float) {
    // Floating-point comparison treats 0.0 and -0.0 as equal, so only the sign bit can tell
    // whether the minus survived.
    EXPECT_EQ(std::signbit(value->as_float()), std::signbit(GetParam().value.as_float()));
  }
}

// Whole literals stay integers as long as they fit: unsigned up to 2^64 - 1, negative ones down to
// INT64_MIN. One step beyond either end turns into a float instead of an error. A fraction or
// exponent also makes a float, even for a whole number such as "2e0", and so does "-0", since an
// integer cannot keep its sign. A tiny value such as "1e-400" underflows to zero, while the
// overflowing "1e400" is refused in the table above.
INSTANTIATE_TEST_SUITE_P(
    Literals, NumberClass,
    testing::Values(
        NumberCase{"0", Value::unsigned_integer(0)},
        NumberCase{"4294967296", Value::unsigned_integer(4294967296)},
        NumberCase{"18446744073709551615", Value::unsigned_integer(18446744073709551615u)},
        NumberCase{"18446744073709551616", Value::floating(18446744073709551616.0)},
        NumberCase{"-1", Value::signed_integer(-1)},
        NumberCase{"-9223372036854775808", Value::signed_integer(INT64_MIN)},
        NumberCase{"-9223372036854775809", Value::floating(-9223372036854775809.0)},
        NumberCase{"-0", Value::floating(-0.0)}, NumberCase{"0.0", Value::floating(0.0)},
        NumberCase{"2e0", Value::floating(2.0)}, NumberCase{"2.0", Value::floating(2.0)},
        NumberCase{"1.5E-7", Value::floating(1.5e-7)},
        NumberCase{"-27.25e+1", Value::floating(-272.5)}, NumberCase{"0.1", Value::floating(0.1)},
        NumberCase{"1e-400", Value::floating(0.0)},
        NumberCase{"-0.0001e-999", Value::floating(-0.0)}));

TEST(Strings, DecodeEveryEscape) {
  auto value = parse(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC\ud83d\ude00", "é plain"])");
  ASSERT_TRUE(value.has_value()) << value.error().to_display();
  EXPECT_EQ(*value, Value::array({Value::string("\"\\/\b\f\n\r\t"),
                                  Value::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
                                  Value::string("\xC3\xA9 plain")}));
}

TEST(Objects, KeepMemberOrderAndDuplicates) {
  auto value = parse(R"({"b": 1, "a": [true, false, null], "b": {}})");
  ASSERT_TRUE(value.has_value()) << value.error().to_display();
  // Members are compared as an ordered list, so the second "b" neither replaces the first nor
  // moves it.
  EXPECT_EQ(
      *value,
      Value::object({{"b", Value::unsigned_integer(1)},
                     {"a", Value::array({Value::boolean(true), Value::boolean(false), Value()})},
                     {"b", Value::object({})}}));
  // With duplicates, lookup returns the first match, here 1 and not the later empty object.
  EXPECT_EQ(*value->find("b"), Value::unsigned_integer(1));
  // An absent key gives a null pointer, so callers must test the result before dereferencing it.
  EXPECT_EQ(value->find("c"), nullptr);
}

}  // namespace
}  // namespace vorn::json
