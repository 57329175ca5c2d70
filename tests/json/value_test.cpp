/*
 * Exercises the JSON value type through text that is parsed and through trees built by its factory
 * functions, and compares the two. Strings and keys of several lengths go through parsing, copying
 * and moving, with the source destroyed before the copies are read. Further tests cover equality
 * across kinds, assignment from a value's own part, a tree of 20000 groups, the position given for
 * a refused text, and reading into a value that already holds something. Most tests get their
 * input from parsed(), which reports a refused text and hands back a null value.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "json/reader.h"

namespace vorn::json {
namespace {

// A refused text is recorded as a failure without ending the test, so the caller goes on with a
// null value. The error is read only when the check fails, because gtest evaluates the streamed
// message on that branch alone.
Value parsed(std::string_view text) {
  auto value = parse(text);
  EXPECT_TRUE(value.has_value()) << value.error().to_display();
  return value ? std::move(*value) : Value();
}

// Lengths around the longest string a value holds in itself.
class StringLength : public testing::TestWithParam<std::size_t> {};

TEST_P(StringLength, KeepsItsBytesThroughParsingCopiesAndMoves) {
  std::string text;
  // The letters wrap after 'z' (byte 26 is 'a' again), so a text cut short or shifted by one byte
  // compares unequal.
  for (std::size_t k = 0; k < GetParam(); ++k) text += static_cast<char>('a' + k % 26);
  // The same text stands as an array element, an object key and a member value. The optional lets
  // the test destroy the original before it reads the copy.
  std::optional<Value> original =
      parsed("[\"" + text + "\", {\"" + text + "\": \"" + text + "\"}]");
  const Value copy = *original;
  Value moved = std::move(*original);
  // Moving leaves the source null, and this has to be checked while the source still exists.
  EXPECT_TRUE(original->is_null());
  original.reset();  // a copy owns its own bytes
  // Both pointers need the same type for the initializer list, and copy is const while moved is
  // not.
  for (const Value* value : {&copy, static_cast<const Value*>(&moved)}) {
    ASSERT_EQ(value->kind(), Value::Kind::Array);
    EXPECT_EQ(value->as_array()[0].as_string(), text);
    EXPECT_EQ(value->as_array()[1].as_object()[0].key, text);
    EXPECT_EQ(value->as_array()[1].find(text)->as_string(), text);
  }
  EXPECT_EQ(copy, moved);
}

// 0 gives an empty string and key, 13 to 16 step across the boundary one byte at a time, and 300
// lies far beyond it.
INSTANTIATE_TEST_SUITE_P(Values, StringLength, testing::Values(0, 1, 13, 14, 15, 16, 300));

struct EqualityCase {
  Value a;
  Value b;
  bool equal;
};

class Equality : public testing::TestWithParam<EqualityCase> {};

TEST_P(Equality, ComparesKindAndContent) {
  // Comparing in both orders catches an equality that looks at one side only, such as a loop over
  // the shorter array.
  EXPECT_EQ(GetParam().a == GetParam().b, GetParam().equal);
  EXPECT_EQ(GetParam().b == GetParam().a, GetParam().equal);
}

const std::string kLong(40, 'x');

// Kind counts before content: unsigned 1 differs from signed 1, and an empty string, array and
// object all differ. Floats compare as numbers, so -0.0 equals 0.0. The pairs ending in "a" and
// "b" have equal length and differ in their 41st byte alone.
INSTANTIATE_TEST_SUITE_P(
    Values, Equality,
    testing::Values(
        EqualityCase{Value(), Value(), true},
        EqualityCase{Value::unsigned_integer(1), Value::signed_integer(1), false},
        EqualityCase{Value::boolean(false), Value(), false},
        EqualityCase{Value::floating(-0.0), Value::floating(0.0), true},
        EqualityCase{Value::string(kLong), Value::string(kLong), true},
        EqualityCase{Value::string(kLong), Value::string(kLong + "y"), false},
        EqualityCase{Value::string(kLong + "a"), Value::string(kLong + "b"), false},
        EqualityCase{Value::string(""), Value::array({}), false},
        EqualityCase{Value::array({}), Value::object({}), false},
        EqualityCase{Value::array({Value()}), Value::array({}), false},
        EqualityCase{Value::array({Value(), Value::string("a")}),
                     Value::array({Value(), Value::string("b")}), false},
        EqualityCase{Value::object({{"a", Value()}}), Value::object({{"b", Value()}}), false},
        EqualityCase{Value::object({{kLong, Value()}}), Value::object({{kLong, Value()}}), true},
        EqualityCase{Value::object({{kLong + "a", Value()}}),
                     Value::object({{kLong + "b", Value()}}), false},
        EqualityCase{Value::object({{"a", Value::array({Value::string(kLong)})}}),
                     Value::object({{"a", Value::array({Value::string(kLong)})}}), true}));

TEST(ValueAssignment, CopiesDeeplyAndTakesAPartOfItself) {
  Value tree = parsed(R"({"groups": [{"id": 1, "target": "a name longer than inline"}], "n": 2})");
  Value copy = tree;
  tree = tree.as_object()[0].value;  // the part is copied before the whole is let go
  ASSERT_EQ(tree.kind(), Value::Kind::Array);
  EXPECT_EQ(tree.as_array()[0].find("target")->as_string(), "a name longer than inline");
  // Assigning a value to itself must leave it whole; both members of copy are read afterwards to
  // show it.
  const Value& self = copy;
  copy = self;
  EXPECT_TRUE(std::ranges::equal(copy.find("groups")->as_array(), tree.as_array()));
  EXPECT_EQ(copy.find("n")->as_unsigned(), 2u);
}

// A tree large enough that its nested strings, keys and containers fill many chunks of memory.
struct LargeTree {
  std::string text = "[";
  Value expected;

  // Builds the text and the expected value in the same loop, so element k of one must match
  // element k of the other.
  explicit LargeTree(std::size_t groups) {
    Value::Array elements;
    for (std::size_t k = 0; k < groups; ++k) {
      // Backslashes are doubled here because this goes into JSON text; the expected value below
      // uses the plain form, which starts with two backslashes instead of four.
      const std::string name = R"(\\\\?\\DISPLAY#GSM5B7F#)" + std::to_string(k);
      text += (k > 0 ? "," : "") + std::string("{\"id\": ") + std::to_string(k) +
              ", \"target_identifier\": \"" + name + "\", \"screens\": [[1.5, \"a\"], []]}";
      elements.push_back(Value::object(
          {{"id", Value::unsigned_integer(k)},
           {"target_identifier", Value::string(R"(\\?\DISPLAY#GSM5B7F#)" + std::to_string(k))},
           {"screens", Value::array({Value::array({Value::floating(1.5), Value::string("a")}),
                                     Value::array({})})}}));
    }
    text += "]";
    expected = Value::array(std::move(elements));
  }
};

TEST(LargeTrees, EqualTheSameValuesBuiltOneByOneAndOutliveNoneOfTheirParts) {
  const LargeTree large(20000);
  Value tree = parsed(large.text);
  EXPECT_EQ(tree, large.expected);
  // Copies one element out of the middle, so that it can be compared after the tree it came from
  // is gone.
  Value part = tree.as_array()[12345];
  Value moved = std::move(tree);
  EXPECT_TRUE(tree.is_null());
  moved = Value();  // lets go of the whole tree; the copied part keeps its own bytes
  EXPECT_EQ(part, large.expected.as_array()[12345]);
  EXPECT_EQ(part.find("target_identifier")->as_string(), R"(\\?\DISPLAY#GSM5B7F#12345)");
}

TEST(LargeTrees, ARefusedTreeGivesThePlaceOfItsFault) {
  const LargeTree large(5000);
  std::string text = large.text;
  text.insert(text.size() - 1, ",");
  auto value = parse(text);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), Error("trailing comma", 1, text.size()));
}

TEST(HeldValue, ReadingIntoAValueReplacesWhatItHeld) {
  // Starts as an array with a nested object, so the read has to change the kind and drop all the
  // old elements rather than add to them.
  Value held = parsed(R"(["a string longer than a value holds", {"k": [1]}])");
  const std::string_view text =
      R"({"a key longer than fifteen bytes": ["and a long string value"]})";
  ASSERT_TRUE(read_document(text, [&](Reader& in) { return in.read(held); }));
  EXPECT_EQ(held, parsed(text));
  EXPECT_EQ(held.as_object()[0].key, "a key longer than fifteen bytes");
}

}  // namespace
}  // namespace vorn::json
