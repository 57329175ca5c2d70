/*
 * Creates, replaces and moves small files in a scratch folder and compares the bytes left under
 * each name. New content is written and closed through written_file, then handed by path to
 * replace_file or move_file_new. The last test arms a fault so that one replace fails without the
 * system refusing it.
 */
#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include "support/replace_fault_scope.h"
#include "support/scratch_folder.h"

namespace vorn::platform {
namespace {

using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;

// Returns the path it was given so that a call can stand as the source argument of a replace or
// move. It uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
std::filesystem::path written_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = NewFile::create_exclusive(path);
  EXPECT_TRUE(file.has_value()) << file.error().to_display();
  EXPECT_TRUE(file->write_all(bytes).has_value());
  EXPECT_TRUE(file->flush_to_disk().has_value());
  // Closed before the path goes out, so the caller moves a file with no handle of ours on it.
  file->close();
  return path;
}

TEST(NewFile, RefusesAnExistingName) {
  ScratchFolder folder;
  write_bytes(folder / "taken", "old");
  auto file = NewFile::create_exclusive(folder / "taken");
  ASSERT_FALSE(file.has_value());
  EXPECT_TRUE(is_already_exists(file.error())) << file.error().to_display();
  EXPECT_EQ(read_bytes(folder / "taken"), "old");
}

TEST(ReplaceFile, ReplacesAnExistingDestinationAndCreatesAMissingOne) {
  ScratchFolder folder;
  write_bytes(folder / "dest", "old");
  ASSERT_TRUE(replace_file(written_file(folder / "new", "fresh"), folder / "dest").has_value());
  EXPECT_EQ(read_bytes(folder / "dest"), "fresh");
  // Creating "new" exclusively a second time works because the first replace took that name away.
  ASSERT_TRUE(replace_file(written_file(folder / "new", "made"), folder / "absent").has_value());
  EXPECT_EQ(read_bytes(folder / "absent"), "made");
  EXPECT_EQ(folder.names(), "absent/dest");
}

TEST(MoveFileNew, RefusesAnExistingDestinationAndKeepsBothFiles) {
  ScratchFolder folder;
  write_bytes(folder / "dest", "old");
  auto moved = move_file_new(written_file(folder / "new", "fresh"), folder / "dest");
  ASSERT_FALSE(moved.has_value());
  // The flag is false although "new" is still there, so it must not be read as a plain test for
  // the source's existence.
  EXPECT_FALSE(moved.error().source_kept);
  EXPECT_EQ(read_bytes(folder / "dest"), "old");
  EXPECT_EQ(read_bytes(folder / "new"), "fresh");
  ASSERT_TRUE(move_file_new(folder / "new", folder / "other").has_value());
  EXPECT_EQ(read_bytes(folder / "other"), "fresh");
}

TEST(ReplaceFault, FailsTheArmedStepOnceWithTheGivenError) {
  ScratchFolder folder;
  write_bytes(folder / "dest", "old");
  written_file(folder / "new", "fresh");
  {
    test::ReplaceFaultScope fault(ReplaceStep::Swap, SystemError::win32(5));
    auto swapped = replace_file(folder / "new", folder / "dest");
    ASSERT_FALSE(swapped.has_value());
    EXPECT_EQ(swapped.error().error.code(), 5u);
    EXPECT_EQ(read_bytes(folder / "dest"), "old");
    // The same call in the same scope now goes through: the fault was used up by the first one.
    EXPECT_TRUE(replace_file(folder / "new", folder / "dest").has_value());
  }
  EXPECT_EQ(read_bytes(folder / "dest"), "fresh");
}

}  // namespace
}  // namespace vorn::platform
