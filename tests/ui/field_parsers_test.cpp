/*
 * Pins down how the text fields of a streaming screen are parsed: whole numbers, refresh rates and
 * diagonals one at a time, then a complete screen through parse_stream_screen, which reports the
 * first problem it meets. Answers are flattened to one string, either the value or the error text,
 * so one table can hold good and bad inputs. Message constants are shared between the field tables
 * and the screen table, which ties the combined parser to the same wording.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "config/text_rules.h"
#include "ui/projection/group_validation.h"

namespace vorn::ui {
namespace {

// A parser's answer as one text: the value, or "error: " and the message.
template <class T>
std::string answer(const std::expected<T, std::string>& result) {
  if (!result) return "error: " + result.error();
  // For a double this prints six decimals, so the diagonal cases build their expected text with
  // the same call.
  return std::to_string(*result);
}

struct ParseCase {
  std::string_view name;
  std::string_view text;
  std::string expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class WholeNumberField : public testing::TestWithParam<ParseCase> {};

TEST_P(WholeNumberField, ReadsDigitsWithOnePlusOrNamesTheField) {
  EXPECT_EQ(answer(parse_whole_number(GetParam().text, "Streaming screen width")),
            GetParam().expected);
}

// The parser puts the label it is given in front of fixed wording; parse_stream_screen must use
// this same label for its width.
const std::string kWidthMessage = "error: Streaming screen width must be a positive whole number";

// Zero passes at this level; parse_stream_screen refuses it later through the mode's range.
// 4294967295 is the largest 32-bit value, and one more is an error, not a wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumberField,
    testing::Values(
        ParseCase{"Plain", "1920", "1920"}, ParseCase{"Plus", "+1920", "1920"},
        ParseCase{"Zero", "0", "0"}, ParseCase{"UnicodeSpaceAround", "\u3000 1920\u00a0\n", "1920"},
        ParseCase{"Largest", "4294967295", "4294967295"},
        ParseCase{"Overflow", "4294967296", kWidthMessage},
        ParseCase{"InnerSpace", "1 920", kWidthMessage}, ParseCase{"Minus", "-1920", kWidthMessage},
        ParseCase{"TwoPlus", "++1920", kWidthMessage}, ParseCase{"PlusOnly", "+", kWidthMessage},
        ParseCase{"Decimal", "1920.0", kWidthMessage}, ParseCase{"Empty", "  ", kWidthMessage}));

class RefreshField : public testing::TestWithParam<ParseCase> {};

TEST_P(RefreshField, GivesRoundedMillihertzWithinTheRange) {
  EXPECT_EQ(answer(parse_refresh_hz(GetParam().text)), GetParam().expected);
}

const std::string kNotPositive = "error: Refresh rate must be a positive number";
const std::string kOutOfRange = "error: Refresh rate must be between 1 and 1000 Hz";

// The number is scaled by 1000 and rounded to the nearest whole: 59.9406 becomes 59940.6 and so
// 59941. 1000.001 becomes 1000001 and is just out of range, while 4294968 becomes 4294968000,
// which exceeds 32 bits and has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefreshField,
    testing::Values(
        ParseCase{"Whole", "60", "60000"}, ParseCase{"Fraction", "59.94", "59940"},
        ParseCase{"ThreeDecimals", " 143.856 ", "143856"},
        ParseCase{"RoundsDown", "59.9401", "59940"}, ParseCase{"RoundsUp", "59.9406", "59941"},
        ParseCase{"Lowest", "1", "1000"}, ParseCase{"Highest", "1000", "1000000"},
        ParseCase{"Half", "0.5", kOutOfRange}, ParseCase{"AboveHighest", "1000.001", kOutOfRange},
        ParseCase{"TooLarge", "4294968", "error: Refresh rate is too large"},
        ParseCase{"Letters", "abc", kNotPositive}, ParseCase{"Negative", "-60", kNotPositive},
        ParseCase{"Zero", "0", kNotPositive}, ParseCase{"Infinity", "inf", kNotPositive},
        ParseCase{"NotANumber", "nan", kNotPositive},
        ParseCase{"DecimalComma", "59,94", kNotPositive}, ParseCase{"Empty", "", kNotPositive}));

class DiagonalField : public testing::TestWithParam<ParseCase> {};

TEST_P(DiagonalField, KeepsInchesWithinTheMillimetreBounds) {
  EXPECT_EQ(answer(parse_diagonal_inches(GetParam().text)), GetParam().expected);
}

const std::string kNotADiagonal = "error: Enter a valid diagonal in inches";
const std::string kDiagonalRange = "error: Diagonal must be between 0.4 and 393.7 inches";

// The limits are 10 mm and 10000 mm, though the answer stays in inches: 0.39 is 9.906 mm and
// refused, 0.394 is 10.008 mm and kept, 393.7 is 9999.98 mm and 393.71 is 10000.23 mm. 1e308 is a
// finite number of inches that overflows in millimetres, so it gets the range message, unlike a
// typed inf.
INSTANTIATE_TEST_SUITE_P(
    Texts, DiagonalField,
    testing::Values(ParseCase{"Plain", "27", std::to_string(27.0)},
                    ParseCase{"JustAboveTenMm", "0.394", std::to_string(0.394)},
                    ParseCase{"JustBelowTenMm", "0.39", kDiagonalRange},
                    ParseCase{"JustBelowTenMetres", "393.7", std::to_string(393.7)},
                    ParseCase{"JustAboveTenMetres", "393.71", kDiagonalRange},
                    ParseCase{"MillimetresOverflow", "1e308", kDiagonalRange},
                    ParseCase{"Infinity", "inf", kNotADiagonal},
                    ParseCase{"NotANumber", "nan", kNotADiagonal},
                    ParseCase{"Letters", "27in", kNotADiagonal}));

TEST(WhiteSpaceTrim, RemovesOnlyUnicodeWhiteSpaceAtTheEnds) {
  EXPECT_EQ(config::trim_white_space("\u2003\t27 5\u2029"), "27 5");
  EXPECT_EQ(config::trim_white_space(" \u00a0 "), "");
  // U+200B ZERO WIDTH SPACE is not White_Space.
  EXPECT_EQ(config::trim_white_space("\u200b27"), "\u200b27");
}

struct ScreenCase {
  std::string_view name;
  std::string_view width, height, diagonal, refresh;
  std::uint32_t aspect = 0;
  std::uint32_t orientation = 0;
  std::string expected;  // the screen's fields, or "error: " and the message
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

std::string screen_text(const std::expected<config::StoredStreamScreenConfig, std::string>& r) {
  if (!r) return "error: " + r.error();
  // The number after rot is the enumerator's value and not the index picked in the field: index 2
  // gives rot1 and index 1 gives rot2.
  std::string text = std::to_string(r->width) + "x" + std::to_string(r->height) + " " +
                     std::to_string(r->refresh_millihz) + "mHz " +
                     std::to_string(r->aspect_ratio.width) + ":" +
                     std::to_string(r->aspect_ratio.height) + " rot" +
                     std::to_string(static_cast<int>(r->rotation));
  if (r->diagonal_inches) text += " " + std::to_string(*r->diagonal_inches) + "in";
  return text;
}

class StreamScreenFields : public testing::TestWithParam<ScreenCase> {};

TEST_P(StreamScreenFields, GiveTheScreenOrTheFirstProblem) {
  const ScreenCase& c = GetParam();
  EXPECT_EQ(screen_text(parse_stream_screen(c.width, c.height, c.diagonal, c.refresh, c.aspect,
                                            c.orientation)),
            c.expected);
}

// The refusals walk through the order of checks: width, height, refresh, mode, diagonal, aspect,
// orientation. Each case mends what stopped the one before and leaves later fields wrong, so a
// reordered check changes a message. Width 0 with refresh "w" reports the refresh; with refresh
// "60" it reports the dimensions.
INSTANTIATE_TEST_SUITE_P(
    Fields, StreamScreenFields,
    testing::Values(ScreenCase{"Defaults", "3840", "2160", "", "60", 0, 0,
                               "3840x2160 60000mHz 16:9 rot0"},
                    ScreenCase{"Everything", "2560", "1080", "34", "59.94", 4, 2,
                               "2560x1080 59940mHz 21:9 rot1 " + std::to_string(34.0) + "in"},
                    ScreenCase{"FlippedIsDeg180", "1920", "1080", "", "60", 5, 1,
                               "1920x1080 60000mHz 32:9 rot2"},
                    ScreenCase{"WidthFirst", "x", "y", "z", "w", 9, 9, kWidthMessage},
                    ScreenCase{"HeightSecond", "1920", "-1", "z", "w", 9, 9,
                               "error: Streaming screen height must be a positive whole number"},
                    ScreenCase{"RefreshBeforeMode", "0", "1080", "z", "w", 9, 9, kNotPositive},
                    ScreenCase{"ZeroWidthFailsTheMode", "0", "1080", "z", "60", 9, 9,
                               "error: virtual dimensions must be between 1 and 16384"},
                    ScreenCase{"DiagonalAfterMode", "1920", "1080", "z", "60", 9, 9, kNotADiagonal},
                    ScreenCase{"AspectAfterDiagonal", "1920", "1080", " ", "60", 6, 9,
                               "error: Choose a supported aspect ratio"},
                    ScreenCase{"OrientationLast", "1920", "1080", "", "60", 5, 4,
                               "error: Choose a supported display orientation"}));

}  // namespace
}  // namespace vorn::ui
