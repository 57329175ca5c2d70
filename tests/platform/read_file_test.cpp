/*
 * Reads real files from the temporary folder and checks that the text comes back byte for byte,
 * and that missing, oversized and non-regular files give distinct errors. The tests of limits and
 * file types share a fixture that makes a folder for each test and removes it afterwards.
 */
#include "platform/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process_info.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReadFileText, ReturnsEveryByteOfTheFile) {
  const fs::path folder = fs::temp_directory_path() / "vorn-read-file-test";
  fs::create_directories(folder);
  const fs::path file = folder / fs::path(u8"plan-\u00e9\u6f22.json");
  // The explicit length keeps the NUL, the thirteenth and last byte taken. With CR LF and a
  // two-byte UTF-8 character, it shows that nothing is translated or cut at a terminator.
  const std::string bytes("{\r\n\"a\": \"\xc3\xa9\"\0}\n", 13);
  // The stream is a temporary, so the file is closed and flushed before it is read.
  std::ofstream(file, std::ios::binary) << bytes;
  auto text = read_file_text(file);
  // Removed before the assertions, which would leave the test early on failure.
  fs::remove_all(folder);
  ASSERT_TRUE(text.has_value()) << text.error().to_display();
  EXPECT_EQ(*text, bytes);
}

TEST(ReadFileText, ReportsAMissingFileAsAnOsError) {
  auto text = read_file_text(fs::temp_directory_path() / "vorn-no-such-file.json");
  ASSERT_FALSE(text.has_value());
  EXPECT_TRUE(text.error().is_os_form());
  EXPECT_EQ(text.error().code(), 2u);  // ENOENT and ERROR_FILE_NOT_FOUND alike
}

class ReadFileBounds : public testing::Test {
 protected:
  // The process id and test name keep runs in parallel apart; removing first clears what an
  // aborted run with the same id may have left.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("vorn-read-bounds-" + std::to_string(current_process_id()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A sparse file of `size` zero bytes.
  fs::path file_of_size(std::uintmax_t size) {
    const fs::path file = folder_ / "big.json";
    // Opening the stream creates the file, which resize_file needs to exist.
    std::ofstream(file, std::ios::binary).flush();
    fs::resize_file(file, size);
    return file;
  }

  fs::path folder_;
};

// The limit is inclusive: a file of exactly that many bytes is read whole, and one more byte is
// refused.
TEST_F(ReadFileBounds, ReadsAFileOfTheLimitAndRefusesOneByteMore) {
  auto at_limit = read_file_text(file_of_size(kMaxWholeFileBytes));
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().to_display();
  EXPECT_EQ(at_limit->size(), kMaxWholeFileBytes);
  auto over = read_file_text(file_of_size(kMaxWholeFileBytes + 1));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().to_display(), "file is larger than 64 MiB");
  EXPECT_EQ(over.error().to_debug(),
            "Custom { kind: FileTooLarge, error: \"file is larger than 64 MiB\" }");
}

#ifndef _WIN32
// Files that never end or never answer are refused at once, also behind a link.
TEST_F(ReadFileBounds, RefusesDevicesAndPipesAtOnce) {
  // Nobody writes to this pipe, so a plain blocking open for reading would hang here. The link to
  // /dev/zero needs the type of its target examined, not that of the link.
  const fs::path fifo = folder_ / "fifo.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder_ / "zero.json");
  for (const fs::path& path : {fs::path("/dev/zero"), fifo, folder_ / "zero.json"}) {
    auto text = read_file_text(path);
    ASSERT_FALSE(text.has_value()) << path;
    EXPECT_EQ(text.error().to_display(), "not a regular file") << path;
  }
}
#endif

}  // namespace
}  // namespace vorn::platform
