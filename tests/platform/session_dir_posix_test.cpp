/*
 * Points the session object folder at a temporary root through an environment variable, then
 * checks its place, its permissions and its refusal of a link. The variable has to be set before
 * the folder is asked for, and is unset afterwards so that later tests in the process do not
 * inherit it.
 */
#include "platform/session_dir_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/environment.h"
#include "platform/named_mutex.h"

namespace vorn::platform {
namespace {

class SessionDir : public testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("vorn-session-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    set_env_var("VORN_SIM_ROOT", root_.string());
  }
  void TearDown() override {
    set_env_var("VORN_SIM_ROOT", std::nullopt);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

TEST_F(SessionDir, LivesInTheSimulatedRootAndIsPrivate) {
  auto dir = session_object_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, (root_ / "session-objects").string());
  struct stat info {};
  ASSERT_EQ(stat(dir->c_str(), &info), 0);
  // The mask drops the file type bits, leaving 0700: access for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The backslash becomes %5C, its ASCII code in hex.
  EXPECT_EQ(session_object_file_name("Local\\VORNTray-v1"), "Local%5CVORNTray-v1");
}

TEST_F(SessionDir, RefusesAFolderThatIsALink) {
  // Also creates the root, so the link is in place before the folder is first asked for.
  std::filesystem::create_directories(root_ / "elsewhere");
  std::filesystem::create_directory_symlink(root_ / "elsewhere", root_ / "session-objects");
  auto dir = session_object_dir();
  ASSERT_FALSE(dir.has_value());
  EXPECT_FALSE(NamedMutex::create_or_open("Local\\VORNPlatformTest-v3").has_value());
}

}  // namespace
}  // namespace vorn::platform
