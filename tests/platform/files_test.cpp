/*
 * Exercises the file and folder calls on real files in a temporary folder that each test gets for
 * itself. The calls report in up to two layers: the outer result tells of an error, and for some
 * an inner optional tells that the thing asked for is not there. Tests write through File handles
 * and then check by path, so handles are closed by a block's end or a reset before the file is
 * read back or deleted. Cases that need links are skipped or shortened where the system refuses to
 * make them.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>

#include "platform/process_info.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>
#endif

namespace vorn::platform {
namespace {

// The folder's name joins the process id and the test's name, which keeps test processes running
// at the same time apart. A parameterised test has a slash in its name, so its folder lies one
// level deeper.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vorn-files-" + std::to_string(current_process_id()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers of an earlier run under the same name are
    // cleared first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(FilesTest, CreateFoldersMakesEveryMissingAncestorAndAcceptsAnExistingOne) {
  const auto deep = dir_ / "a" / "b" / "c";
  ASSERT_TRUE(create_folders(deep).has_value());
  EXPECT_TRUE(folder_exists(deep));
  EXPECT_TRUE(create_folders(deep).has_value());
  std::ofstream(dir_ / "file") << "x";
  // An ancestor that is a file cannot become a folder, so this must be an error and not pass as
  // "already there".
  EXPECT_FALSE(create_folders(dir_ / "file" / "below").has_value());
}

TEST_F(FilesTest, AppendReadRenameAndDelete) {
  const auto path = dir_ / "log";
  {
    auto file = File::open_append(path);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write_all("one\n").has_value());
  }
  {
    auto file = File::open_append(path);
    ASSERT_TRUE(file.has_value());
    // The size counts what the file held before this open: "one\n" is 4 bytes.
    EXPECT_EQ(file->size(), 4u);
    ASSERT_TRUE(file->write_all("two\n").has_value());
    EXPECT_TRUE(file->flush_to_disk().has_value());
  }
  ASSERT_TRUE(rename_replacing(path, dir_ / "moved").has_value());
  EXPECT_FALSE(file_exists(path));
  auto read = File::open_read(dir_ / "moved");
  // Both layers are checked: the open did not fail, and there was a file to open.
  ASSERT_TRUE(read.has_value() && read->has_value());
  char buffer[16];
  auto got = (*read)->read(buffer);
  ASSERT_TRUE(got.has_value());
  // The read gives a byte count and no terminator is relied on, so the string is built from that
  // count, here 8.
  EXPECT_EQ(std::string(buffer, *got), "one\ntwo\n");
  // Lets go of the reading handle before the file is deleted.
  read->reset();
  ASSERT_TRUE(delete_file(dir_ / "moved").has_value());
  auto again = delete_file(dir_ / "moved");
  // A missing file is an error for delete_file, but for open_read below it is a success with an
  // empty optional.
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(is_not_found(again.error()));
  auto missing = File::open_read(dir_ / "moved");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
}

TEST_F(FilesTest, ListingTellsFilesFromFoldersAndLinks) {
  std::ofstream(dir_ / "plain.log") << "x";
  std::filesystem::create_directories(dir_ / "folder.log");
  std::error_code error;
  std::filesystem::create_symlink(dir_ / "plain.log", dir_ / "link.log", error);
  // Without the right to make links the test goes on with the other two entries and expects one
  // less.
  const bool links = !error;
  auto listing = list_folder(dir_);
  ASSERT_TRUE(listing.has_value());
  std::map<std::string, FolderEntry::Kind> kinds;
  for (const FolderEntry& entry : listing->entries) {
    EXPECT_TRUE(entry.name_is_unicode);
    kinds[entry.name] = entry.kind;
  }
  EXPECT_EQ(kinds["plain.log"], FolderEntry::Kind::File);
  EXPECT_EQ(kinds["folder.log"], FolderEntry::Kind::Folder);
  // Also shows that the listing has no entries for the folder itself or its parent. The size is
  // taken before "link.log" is looked up, because operator[] would insert a missing name.
  EXPECT_EQ(kinds.size(), links ? 3u : 2u);
  if (links) {
    EXPECT_EQ(kinds["link.log"], FolderEntry::Kind::Link);
    EXPECT_EQ(is_link(dir_ / "link.log"), true);
  }
  EXPECT_EQ(is_link(dir_ / "plain.log"), false);
  // A name that does not exist is answered with false, not with an error.
  EXPECT_EQ(is_link(dir_ / "absent"), false);
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Something planted at the name an append opens; the error text when this system cannot make it.
struct PlantCase {
  const char* name;
  // Makes the thing at the path "at", with "target" as what a link leads to. An empty error code
  // means it was made.
  std::error_code (*plant)(const std::filesystem::path& target, const std::filesystem::path& at);
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

class PlantedAtAppend : public FilesTest, public testing::WithParamInterface<PlantCase> {};

// A link planted where the log or another append goes must not receive the writes.
TEST_P(PlantedAtAppend, IsRefusedAndItsTargetStaysUntouched) {
  const auto target = dir_ / "target";
  std::ofstream(target, std::ios::binary) << "kept\n";
  const auto at = dir_ / "vorn.log";
  // An error code converts to true when it holds an error, so the skip is taken just when planting
  // failed.
  if (std::error_code error = GetParam().plant(target, at))
    GTEST_SKIP() << "this system cannot plant it: " << error.message();
  auto file = File::open_append(at);
  ASSERT_FALSE(file.has_value());
  // The text is checked as well, so that an open failing for some other reason does not pass for
  // the refusal.
  EXPECT_NE(file.error().to_display().find("is not a regular file with one name"),
            std::string::npos)
      << file.error().to_display();
  EXPECT_EQ(read_all(target), "kept\n");
}

const PlantCase kPlants[] = {
    {"symbolic_link",
     [](const std::filesystem::path& target, const std::filesystem::path& at) {
       std::error_code error;
       std::filesystem::create_symlink(target, at, error);
       return error;
     }},
    {"hard_link",
     [](const std::filesystem::path& target, const std::filesystem::path& at) {
       // A hard link is a regular file like its target; what gives it away is that the file now
       // has two names.
       std::error_code error;
       std::filesystem::create_hard_link(target, at, error);
       return error;
     }},
#ifndef _WIN32
    // Without a reader an open for writing would wait for one.
    {"fifo",
     [](const std::filesystem::path&, const std::filesystem::path& at) {
       // errno is read straight after the failing mkfifo, before another call can change it.
       return mkfifo(at.c_str(), 0600) == 0 ? std::error_code()
                                            : std::error_code(errno, std::generic_category());
     }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Plants, PlantedAtAppend, testing::ValuesIn(kPlants),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(FilesTest, TruncateCutsAnAppendedFileBack) {
  const auto path = dir_ / "log";
  {
    auto file = File::open_append(path);
    ASSERT_TRUE(file.has_value()) << file.error().to_display();
    ASSERT_TRUE(file->write_all("whole\nhalf").has_value());
    // "whole\n" is 6 bytes, so "half" is cut off. The next write must land at offset 6; continuing
    // from the old end at 10 would leave a gap of four zero bytes.
    ASSERT_TRUE(file->truncate(6).has_value());
    ASSERT_TRUE(file->write_all("next\n").has_value());
  }
  EXPECT_EQ(read_all(path), "whole\nnext\n");
}

// What a handle kept between uses relies on to notice that another process rotated the file,
// and the size that decides its own rotation.
TEST_F(FilesTest, APathNamesAnOpenFileUntilItIsRenamedAway) {
  // Typed as an optional so that value_or below can return it in place of the inner optional.
  const std::optional<std::uint64_t> not_named;
  const auto path = dir_ / "vorn.log";
  auto file = File::open_append(path);
  ASSERT_TRUE(file.has_value()) << file.error().to_display();
  // Reports an error as a test failure before folding it into not_named; otherwise a failed call
  // would look like a name that no longer fits.
  const auto size_if_named_by = [&](const std::filesystem::path& name) {
    auto size = file->size_if_named_by(name);
    if (!size) ADD_FAILURE() << size.error().to_display();
    return size.value_or(not_named);
  };
  // An empty file that is still named gives 0, which is different from no value.
  EXPECT_EQ(size_if_named_by(path), std::optional<std::uint64_t>(0));
  ASSERT_TRUE(file->write_all("line\n").has_value());
  EXPECT_EQ(size_if_named_by(path), std::optional<std::uint64_t>(5));
  EXPECT_EQ(size_if_named_by(dir_ / "other"), not_named);
  ASSERT_TRUE(rename_replacing(path, dir_ / "vorn.log.1").has_value());
  // The handle follows the file to its new name, so the old path no longer names it.
  EXPECT_EQ(size_if_named_by(path), not_named);
  std::ofstream(path, std::ios::binary) << "new\n";
  // A new file under the old name is still another file: identity counts, not the matching path.
  EXPECT_EQ(size_if_named_by(path), not_named);
  ASSERT_TRUE(delete_file(path).has_value());
  std::error_code error;
  // The link leads to the very file the handle has open, so following it would wrongly give a
  // match.
  std::filesystem::create_symlink(dir_ / "vorn.log.1", path, error);
  if (error) GTEST_SKIP() << "this system cannot make symbolic links: " << error.message();
  EXPECT_EQ(size_if_named_by(path), not_named) << "a link to the file is not its name";
}

}  // namespace
}  // namespace vorn::platform
