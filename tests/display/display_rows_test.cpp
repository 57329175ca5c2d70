/*
 * Checks the functions that work on an already read display list, and the text forms of a display
 * and of a read error, without a display configuration call. One constant table feeds the
 * resolving, virtual lookup and filtering tests; their expectations address it by position, so its
 * order is part of them. The parameterized suite compares either the resolved row or the exact
 * error text. The rectangle and debug text tests build their own rows.
 */
#include <gtest/gtest.h>

#include "display/display.h"

namespace vorn::display {
namespace {

Display row(std::string id, std::string device_name, bool is_virtual = false,
            std::uint32_t connector = 0) {
  Display d;
  d.id = std::move(id);
  d.device_name = std::move(device_name);
  d.virtual_display = is_virtual;
  d.connector_index = connector;
  return d;
}

// Row 1 is the virtual one. Rows 2 and 3 have different ids but device names that differ only in
// letter case, which makes them a clone pair; rows 4 and 5 have ids that differ only in letter
// case, which makes them ambiguous. A row inserted before the end shifts the indices used by the
// tests.
const DisplayList kDisplays = {
    row("\\\\?\\DISPLAY#ADN2701#5&2f0a3c71&0&UID4352", "\\\\.\\DISPLAY1"),
    row("vorn:connector:3", "\\\\.\\DISPLAY7", true, 3),
    row("\\\\?\\DISPLAY#CLN0001#1&a&0&UID1", "\\\\.\\DISPLAY2"),
    row("\\\\?\\DISPLAY#CLN0002#1&b&0&UID2", "\\\\.\\display2"),
    row("\\\\?\\DISPLAY#TWN0001#1&c&0&UID3", "\\\\.\\DISPLAY4"),
    row("\\\\?\\display#twn0001#1&c&0&uid3", "\\\\.\\DISPLAY5"),
};

struct ResolveCase {
  const char* name;
  std::string id;
  std::string error;  // empty: resolves to `found`
  // Index into kDisplays, read only when error is empty.
  std::size_t found = 0;
};

// Names the case in test listings.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ResolvePhysicalDisplay : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvePhysicalDisplay, FindsTheOnePhysicalRowOrSaysWhyNot) {
  const auto& c = GetParam();
  auto result = resolve_physical_display(kDisplays, c.id);
  if (c.error.empty()) {
    // Must be an ASSERT: the next line dereferences the result, which is not allowed without a
    // value.
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, kDisplays[c.found]);
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

// The ambiguous id is spelled like neither row 4 nor row 5, so it can match them only when case is
// ignored, and the error repeats it as it was asked for. Both halves of the clone pair are
// refused, so being first in the list gives no precedence.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvePhysicalDisplay,
    testing::Values(ResolveCase{"Exact", "\\\\?\\DISPLAY#ADN2701#5&2f0a3c71&0&UID4352", "", 0},
                    ResolveCase{"OtherLetterCase", "\\\\?\\display#adn2701#5&2F0A3C71&0&uid4352",
                                "", 0},
                    ResolveCase{"Unknown", "\\\\?\\DISPLAY#NONE",
                                "active display id not found: \\\\?\\DISPLAY#NONE"},
                    ResolveCase{"Ambiguous", "\\\\?\\DISPLAY#TWN0001#1&C&0&UID3",
                                "display id is ambiguous: \\\\?\\DISPLAY#TWN0001#1&C&0&UID3"},
                    ResolveCase{"Virtual", "VORN:connector:3",
                                "the physical output cannot be the VORN virtual display"},
                    ResolveCase{"CloneFirst", "\\\\?\\DISPLAY#CLN0001#1&a&0&UID1",
                                "cloned outputs sharing one GDI display name are not supported"},
                    ResolveCase{"CloneSecond", "\\\\?\\DISPLAY#CLN0002#1&b&0&UID2",
                                "cloned outputs sharing one GDI display name are not supported"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DisplayRows, RectsKeepTheListOrder) {
  DisplayList displays = {row("a", "A"), row("b", "B")};
  displays[0].rect = {0, 0, 2560, 1440};
  // Lies to the left of the first rectangle, so a result sorted by position would fail.
  displays[1].rect = {-1800, 0, 0, 2880};
  EXPECT_EQ(desktop_rects(displays), (std::vector<Rect>{{0, 0, 2560, 1440}, {-1800, 0, 0, 2880}}));
}

// The physical rows all carry connector 0 by default, so the lookup has to check virtual_display
// as well as the number.
TEST(DisplayRows, FindsTheVirtualRowOfAConnector) {
  EXPECT_EQ(find_virtual_display(kDisplays, 3), kDisplays[1]);
  EXPECT_EQ(find_virtual_display(kDisplays, 0), std::nullopt);  // row 0 is physical
}

TEST(DisplayRows, PhysicalDisplaysDropOnlyTheVirtualRows) {
  DisplayList expected = kDisplays;
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(physical_displays(kDisplays), expected);
}

TEST(DisplayRows, DebugTextNamesEveryField) {
  Display d = row("id\\1", "\\\\.\\DISPLAY1");
  d.sunshine_id = "{x}";
  d.name = "Q27";
  d.rect = {-10, 0, 2550, 1440};
  d.native_width = 2560;
  d.native_height = 1440;
  d.physical_width_mm = 597;
  d.physical_height_mm = 336.5;
  d.rotation = core::Rotation::Deg270;
  d.refresh_numerator = 60000;
  d.refresh_denominator = 1001;
  d.primary = true;
  // Backslashes are escaped by the debug text and again by the C++ literal: the id id\1 prints as
  // id\\1. A whole number of millimetres keeps its decimal, as in 597.0.
  EXPECT_EQ(d.to_debug(),
            "Display { id: \"id\\\\1\", connector_index: 0, sunshine_id: Some(\"{x}\"), "
            "name: \"Q27\", device_name: \"\\\\\\\\.\\\\DISPLAY1\", "
            "rect: RECT { left: -10, top: 0, right: 2550, bottom: 1440 }, native_width: 2560, "
            "native_height: 1440, physical_width_mm: Some(597.0), physical_height_mm: Some(336.5), "
            "preferred_refresh_millihz: None, rotation: Deg270, refresh_numerator: 60000, "
            "refresh_denominator: 1001, primary: true, virtual_display: false }");
}

TEST(DisplayReadErrorText, DisplayIsTheMessageAndDebugNamesTheKind) {
  const auto pending = DisplayReadError::identity_pending("driver has not published");
  const auto failure = DisplayReadError::failure("QueryDisplayConfig failed with Win32 error 5");
  EXPECT_EQ(pending.to_display(), "driver has not published");
  EXPECT_EQ(pending.to_debug(), "IdentityPending(\"driver has not published\")");
  // Agrees with the enumeration tests, where a failure is retried and a pending identity is
  // returned at once.
  EXPECT_FALSE(pending.is_transient());
  EXPECT_EQ(failure.to_debug(), "Failure(\"QueryDisplayConfig failed with Win32 error 5\")");
  EXPECT_TRUE(failure.is_transient());
}

}  // namespace
}  // namespace vorn::display
