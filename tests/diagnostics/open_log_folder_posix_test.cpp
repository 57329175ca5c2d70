#include <gtest/gtest.h>

#include "diagnostics/views.h"
#include "test_support.h"

namespace vorn::diagnostics {
namespace {

// On Linux the simulated shell records the request instead of starting a file manager.
TEST(OpenLogFolder, CreatesTheFolderAndAsksTheShellToShowIt) {
  test::TempLogFolder folder;
  std::filesystem::remove_all(folder.root() / "VORN");
  auto opened = open_log_folder();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_TRUE(std::filesystem::is_directory(folder.logs()));
  EXPECT_EQ(test::read_bytes(folder.root() / "sim" / "shell-requests.log"),
            "open-folder\t" + folder.logs().string() + "\n");
}

}  // namespace
}  // namespace vorn::diagnostics
