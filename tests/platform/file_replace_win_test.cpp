#include <gtest/gtest.h>

#include "platform/file_replace.h"
#include "support/replace_fault_scope.h"
#include "support/scratch_folder.h"

namespace vorn::platform {
namespace {

using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;

// ReplaceFileW may fail with these codes after it moved the destination aside; the swap is then
// finished with a move so the new content is not lost.
class ReplaceFileUnableToMove : public testing::TestWithParam<std::uint32_t> {};

TEST_P(ReplaceFileUnableToMove, FinishesTheSwapWithAMove) {
  ScratchFolder folder;
  write_bytes(folder / "dest", "old");
  write_bytes(folder / "new", "fresh");
  test::ReplaceFaultScope fault(ReplaceStep::Swap, SystemError::win32(GetParam()));
  ASSERT_TRUE(replace_file(folder / "new", folder / "dest").has_value());
  EXPECT_EQ(read_bytes(folder / "dest"), "fresh");
  EXPECT_EQ(folder.names(), "dest");
}

INSTANTIATE_TEST_SUITE_P(Codes, ReplaceFileUnableToMove, testing::Values(1176u, 1177u));

TEST(ReplaceFile, KeepsTheReplacementWhenTheFinishingMoveFailsToo) {
  ScratchFolder folder;
  write_bytes(folder / "new", "fresh");
  std::filesystem::create_directory(folder / "dest");  // a folder: the move onto it fails
  test::ReplaceFaultScope fault(ReplaceStep::Swap, SystemError::win32(1176));
  auto swapped = replace_file(folder / "new", folder / "dest");
  ASSERT_FALSE(swapped.has_value());
  EXPECT_TRUE(swapped.error().source_kept);
  EXPECT_EQ(read_bytes(folder / "new"), "fresh");
}

TEST(ReplaceFile, OtherReplaceFailuresAreNotRetried) {
  ScratchFolder folder;
  write_bytes(folder / "dest", "old");
  write_bytes(folder / "new", "fresh");
  test::ReplaceFaultScope fault(ReplaceStep::Swap, SystemError::win32(32));
  auto swapped = replace_file(folder / "new", folder / "dest");
  ASSERT_FALSE(swapped.has_value());
  EXPECT_FALSE(swapped.error().source_kept);
  EXPECT_EQ(swapped.error().error.code(), 32u);
  EXPECT_EQ(read_bytes(folder / "dest"), "old");
}

}  // namespace
}  // namespace vorn::platform
