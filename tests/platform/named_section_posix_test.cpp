#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/named_section.h"
#include "platform/session_dir_posix.h"
#include "support/object_scope.h"

namespace vorn::platform {
namespace {

TEST(NamedSectionPosix, OnlyTheUserCanReachTheSection) {
  test::ObjectScope scope;
  auto security = SecurityDescriptor::from_sddl("D:P(A;;GA;;;SY)");
  ASSERT_TRUE(security.has_value());
  auto created = NamedSection::create("Global\\VornModeTest", 16, *security);
  ASSERT_TRUE(created.has_value()) << created.error().to_display();
  const auto dir = session_object_dir();
  ASSERT_TRUE(dir.has_value());
  struct stat info {};
  ASSERT_EQ(stat((*dir + "/Global%5CVornModeTest.section").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace vorn::platform
