#include "platform/read_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReadFileText, ReturnsEveryByteOfTheFile) {
  const fs::path folder = fs::temp_directory_path() / "vorn-read-file-test";
  fs::create_directories(folder);
  const fs::path file = folder / fs::path(u8"plan-\u00e9\u6f22.json");
  const std::string bytes("{\r\n\"a\": \"\xc3\xa9\"\0}\n", 13);
  std::ofstream(file, std::ios::binary) << bytes;
  auto text = read_file_text(file);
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

}  // namespace
}  // namespace vorn::platform
