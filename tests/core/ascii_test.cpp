/*
 * Checks that the ASCII comparison ignoring letter case gives display ids a usable sort order and
 * calls ids that differ only in case equal.
 */
#include "core/ascii.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorn::core {
namespace {

TEST(AsciiOrder, SortsDisplayIdsIgnoringLetterCaseWithPrefixesFirst) {
  std::vector<std::string> ids = {"\\\\?\\DISPLAY#B", "\\\\?\\display#a2", "\\\\?\\DISPLAY#A",
                                  "\\\\?\\display#\xc3\xa9", "\\\\?\\DISPLAY#a"};
  // "#A" and "#a" compare equal, so only a stable sort keeps their input order; the byte 0xC3
  // sorts after the letters.
  std::stable_sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return ascii_compare_ignoring_case(a, b) < 0;
  });
  const std::vector<std::string> expected = {"\\\\?\\DISPLAY#A", "\\\\?\\DISPLAY#a",
                                             "\\\\?\\display#a2", "\\\\?\\DISPLAY#B",
                                             "\\\\?\\display#\xc3\xa9"};
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(ascii_compare_ignoring_case("MON", "mon"), std::strong_ordering::equal);
}

}  // namespace
}  // namespace vorn::core
