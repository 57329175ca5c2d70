#include "core/utf.h"

#include <gtest/gtest.h>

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

TEST(Utf, StrictConversionRejectsUnpairedSurrogates) {
  EXPECT_EQ(utf16_to_utf8_strict(std::u16string{u'a', 0xD83D, 0xDDA5}), "a\xf0\x9f\x96\xa5");
  EXPECT_EQ(utf16_to_utf8_strict(std::u16string{0xD800, u'x'}), std::nullopt);
  EXPECT_EQ(utf16_to_utf8_strict(std::u16string{u'x', 0xD800}), std::nullopt);
  EXPECT_EQ(utf16_to_utf8_strict(std::u16string{0xDC00}), std::nullopt);
}

}  // namespace
}  // namespace vorn::core
