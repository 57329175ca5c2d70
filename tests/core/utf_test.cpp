#include "core/utf.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace vorn::core {
namespace {

TEST(Utf, RoundTripsThroughUtf16IncludingSurrogatePairs) {
  const std::string text = "A\xc3\xa9\xe2\x80\x99\xf0\x9f\x96\xa5";
  const std::u16string wide = utf8_to_utf16(text);
  EXPECT_EQ(wide, (std::u16string{u'A', u'\u00e9', u'\u2019', 0xD83D, 0xDDA5}));
  EXPECT_EQ(utf16_to_utf8(wide), text);
}

TEST(Utf, ReplacesInvalidInputInsteadOfDroppingIt) {
  EXPECT_FALSE(is_valid_utf8("a\xff"));
  EXPECT_FALSE(is_valid_utf8("\xc0\x80"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // encoded surrogate
  EXPECT_FALSE(is_valid_utf8("\xe2\x80"));      // truncated
  EXPECT_TRUE(is_valid_utf8("\xf4\x8f\xbf\xbf"));
  EXPECT_EQ(utf8_to_utf16("a\xff"
                          "b"),
            (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xD800, u'x'}), "\xef\xbf\xbdx");
}

// ASCII is passed over eight bytes at a time: a bad or good sequence counts wherever it stands.
TEST(Utf, ASequenceIsCheckedAtEveryPlaceInALongText) {
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(20, 'a');
    text[at] = '\xff';
    EXPECT_FALSE(is_valid_utf8(text)) << at;
    text.replace(at, 1, "\xc3\xa9");
    EXPECT_TRUE(is_valid_utf8(text)) << at;
    text.resize(at + 1);  // the sequence cut short at the end
    EXPECT_FALSE(is_valid_utf8(text)) << at;
  }
}

// Random texts of ASCII, valid sequences and stray bytes: the conversion gives what a walk over
// the code points gives, and the way back gives the input with each lone surrogate replaced.
TEST(Utf, ConversionsAgreeWithTheCodePointsOfRandomTexts) {
  std::mt19937 random(7);
  const std::string pieces[] = {
      "a",    "Z",    " ",    "\xc3\xa9",     "\xe2\x80\x99", "\xf0\x9f\x96\xa5",
      "\xff", "\x80", "\xc3", "\xed\xa0\x80", "\xe2\x80"};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 24);
    for (int k = 0; k < length; ++k) text += pieces[random() % std::size(pieces)];
    std::u16string expected;
    for_each_code_point(text, [&](char32_t c, std::string_view) {
      if (c >= 0x10000) {
        expected += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        expected += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        expected += static_cast<char16_t>(c);
      }
    });
    EXPECT_EQ(utf8_to_utf16(text), expected) << round;

    std::u16string wide;
    const char16_t units[] = {u'a', u'\u00e9', u'\u2019', 0xD83D, 0xDDA5, 0xD800, 0xDC00};
    for (int k = 0; k < length; ++k) wide += units[random() % std::size(units)];
    std::u16string replaced = wide;
    for (std::size_t i = 0; i < replaced.size(); ++i) {
      const bool high = replaced[i] >= 0xD800 && replaced[i] <= 0xDBFF;
      const bool low = replaced[i] >= 0xDC00 && replaced[i] <= 0xDFFF;
      if (high && i + 1 < replaced.size() && replaced[i + 1] >= 0xDC00 && replaced[i + 1] <= 0xDFFF)
        ++i;
      else if (high || low)
        replaced[i] = 0xFFFD;
    }
    EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(wide)), replaced) << round;
  }
}

TEST(Utf, StrictConversionRejectsUnpairedSurrogates) {
  EXPECT_EQ(utf16_to_utf8_strict(std::u16string{u'a', 0xD83D, 0xDDA5}), "a\xf0\x9f\x96\xa5");
  EXPECT_EQ(utf16_to_utf8_strict(std::u16string{0xD800, u'x'}), std::nullopt);
  EXPECT_EQ(utf16_to_utf8_strict(std::u16string{u'x', 0xD800}), std::nullopt);
  EXPECT_EQ(utf16_to_utf8_strict(std::u16string{0xDC00}), std::nullopt);
}

}  // namespace
}  // namespace vorn::core
