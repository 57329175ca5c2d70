// The enumeration against the real display-configuration calls (Windows build; under Wine,
// the displays of its X server).

#include <gtest/gtest.h>

#include "display/display.h"

namespace vorn::display {
namespace {

TEST(EnumerationWindows, ReadsWellFormedRowsOfTheActiveDisplays) {
  auto rows = list_displays();
  ASSERT_TRUE(rows) << rows.error().to_debug();
  ASSERT_FALSE(rows->empty());
  for (const Display& row : *rows) {
    EXPECT_FALSE(row.id.empty());
    EXPECT_FALSE(row.name.empty());
    EXPECT_EQ(row.device_name.rfind("\\\\.\\DISPLAY", 0), 0u) << row.device_name;
    EXPECT_GT(row.rect.right, row.rect.left);
    EXPECT_GT(row.rect.bottom, row.rect.top);
    EXPECT_GT(row.native_width, 0u);
    EXPECT_GT(row.native_height, 0u);
    EXPECT_FALSE(row.virtual_display);
    EXPECT_EQ(row.primary, row.rect.left == 0 && row.rect.top == 0);
  }
}

}  // namespace
}  // namespace vorn::display
