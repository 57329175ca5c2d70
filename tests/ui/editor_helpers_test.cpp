/*
 * Checks the small text helpers of the geometry editor, which turn typed text or stored numbers
 * into something to show: the rest of a preset, the other dimension for a ratio, a ratio label, a
 * refresh rate in hertz. The table cases pair an input with the expected text, where an empty
 * string stands for no answer, so bad input is expected to give nothing and not an error message.
 */
#include "ui/geometry_view/editor_helpers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vorn::ui {
namespace {

struct SuggestionCase {
  std::string_view name;
  std::string_view typed;
  bool widths;
  std::string suggestion;  // empty: none
  std::string completion;
};

void PrintTo(const SuggestionCase& c, std::ostream* os) { *os << c.name; }

class PresetSuggestion : public testing::TestWithParam<SuggestionCase> {};

TEST_P(PresetSuggestion, OffersTheOnePresetTheDigitsBegin) {
  const SuggestionCase& c = GetParam();
  const auto found = c.widths ? preset_suggestion(c.typed, kWidthPresets)
                              : preset_suggestion(c.typed, kHeightPresets);
  if (c.suggestion.empty()) {
    // The streamed text is evaluated only if the check fails, which is when found holds a value,
    // so an empty optional is not dereferenced.
    EXPECT_FALSE(found.has_value()) << found->suggestion;
    return;
  }
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, (Suggestion{c.suggestion, c.completion}));
}

// A suggestion needs exactly one longer preset that starts with the trimmed digits: 19 finds 1920
// and leaves 20 to add, while 1 and 3 each fit several widths. A plus sign gets no suggestion,
// though derive_dimension accepts one.
INSTANTIATE_TEST_SUITE_P(Typed, PresetSuggestion,
                         testing::Values(SuggestionCase{"Width19", "19", true, "1920", "20"},
                                         SuggestionCase{"Width1IsAmbiguous", "1", true, "", ""},
                                         SuggestionCase{"Width3IsAmbiguous", "3", true, "", ""},
                                         SuggestionCase{"Width34", " 34 ", true, "3440", "40"},
                                         SuggestionCase{"Width4", "4", true, "4096", "096"},
                                         SuggestionCase{"CompletePresetSuggestsNothing", "3840",
                                                        true, "", ""},
                                         SuggestionCase{"Letter", "1a", true, "", ""},
                                         SuggestionCase{"Plus", "+19", true, "", ""},
                                         SuggestionCase{"Empty", "", true, "", ""},
                                         SuggestionCase{"Height7", "7", false, "720", "20"},
                                         SuggestionCase{"Height1IsAmbiguous", "1", false, "", ""},
                                         SuggestionCase{"Height14", "14", false, "1440", "40"},
                                         SuggestionCase{"Height21", "21", false, "2160", "60"}));

struct DeriveCase {
  std::string_view name;
  std::string_view typed;
  // The result is typed * a / b, so the wanted side comes first: 16, 9 turns a height into a
  // width, and 9, 21 a width into a height.
  std::uint32_t a, b;
  std::string expected;  // empty: none
};

void PrintTo(const DeriveCase& c, std::ostream* os) { *os << c.name; }

class DerivedDimension : public testing::TestWithParam<DeriveCase> {};

TEST_P(DerivedDimension, RoundsHalfUpWithinTheModeLimits) {
  const DeriveCase& c = GetParam();
  EXPECT_EQ(derive_dimension(c.typed, c.a, c.b).value_or(""), c.expected);
}

// 2560 * 9 / 21 is 1097.14 and gives 1097; 9300 * 16 / 9 is about 16533 and over the limit.
// 4294967295 * 9 does not fit 32 bits, so a product kept in that width would wrap.
INSTANTIATE_TEST_SUITE_P(Typed, DerivedDimension,
                         testing::Values(DeriveCase{"WidthFromHeight", "2160", 16, 9, "3840"},
                                         DeriveCase{"StreamWidth", "1080", 16, 9, "1920"},
                                         DeriveCase{"HeightFromUltrawide", "2560", 9, 21, "1097"},
                                         DeriveCase{"HeightFrom3440", "3440", 9, 21, "1474"},
                                         DeriveCase{"PlusSign", "+2160", 16, 9, "3840"},
                                         DeriveCase{"Zero", "0", 16, 9, ""},
                                         DeriveCase{"AboveTheLimit", "9300", 16, 9, ""},
                                         DeriveCase{"LargestInput", "4294967295", 9, 16, ""},
                                         DeriveCase{"NotANumber", "2k", 16, 9, ""}));

struct LabelCase {
  std::string_view name;
  std::string_view width, height;
  std::string expected;  // empty: none
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class AspectLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(AspectLabel, IsTheReducedRatio) {
  EXPECT_EQ(aspect_label(GetParam().width, GetParam().height).value_or(""), GetParam().expected);
}

// 1920 by 1200 reduces by 240 to 8:5, which is shown as the customary 16:10. 3440 by 1440 reduces
// by 80 to 43:18 and stays so.
INSTANTIATE_TEST_SUITE_P(Texts, AspectLabel,
                         testing::Values(LabelCase{"SixteenByNine", "1920", "1080", "16:9"},
                                         LabelCase{"EightByFiveReadsSixteenByTen", "1920", "1200",
                                                   "16:10"},
                                         LabelCase{"Ultrawide", "3440", "1440", "43:18"},
                                         LabelCase{"ZeroHeight", "1920", "0", ""},
                                         LabelCase{"Letters", "wide", "1080", ""}));

// Trailing zeros of the fraction are dropped, and the point with them when nothing is left: 59940
// reads 59.94, 60000 reads 60.
TEST(MillihertzText, KeepsUpToThreeDecimals) {
  EXPECT_EQ(format_millihz(59940), "59.94");
  EXPECT_EQ(format_millihz(60000), "60");
  EXPECT_EQ(format_millihz(143856), "143.856");
  EXPECT_EQ(format_millihz(59951), "59.951");
  EXPECT_EQ(format_millihz(100500), "100.5");
}

}  // namespace
}  // namespace vorn::ui
