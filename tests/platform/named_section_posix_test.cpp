#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/named_section.h"
#include "platform/session_objects_posix.h"
#include "support/object_scope.h"

namespace vorn::platform {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(NamedSectionPosix, OnlyTheUserCanReachTheSection) {
  testing_support::ObjectScope scope;
  auto security = SecurityDescriptor::from_sddl("D:P(A;;GA;;;SY)");
  ASSERT_TRUE(security.has_value());
  auto created = NamedSection::create("Global\\VornModeTest", 16, *security);
  ASSERT_TRUE(created.has_value()) << created.error().to_display();
  const auto dir = session_objects_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(mode_of(*dir), 0700u);
  EXPECT_EQ(mode_of(*dir + "/section.Global%5CVornModeTest"), 0600u);
}

TEST(NamedSectionPosix, RefusesAnObjectsFolderOthersCanEnter) {
  testing_support::ObjectScope scope;
  ASSERT_TRUE(session_objects_dir().has_value());
  chmod((scope.root() / "objects").c_str(), 0755);
  auto security = SecurityDescriptor::from_sddl("D:P(A;;GA;;;SY)");
  auto created = NamedSection::create("Global\\VornModeTest", 16, *security);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().code(), static_cast<std::uint32_t>(EACCES));
}

}  // namespace
}  // namespace vorn::platform
