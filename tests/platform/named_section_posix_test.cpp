/*
 * Looks at the files behind the POSIX named sections: their permissions, the locking of their
 * folder, and what becomes of a file that no handle holds. The tests reach past the section class
 * and use plain system calls on the same folder and file names, so they depend on how a section's
 * name is turned into a path.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/named_section.h"
#include "platform/session_dir_posix.h"
#include "platform/unique_fd_posix.h"
#include "support/object_scope.h"

namespace vorn::platform {
namespace {

TEST(NamedSectionPosix, OnlyTheUserCanReachTheSection) {
  test::ObjectScope scope;
  // The descriptor names the system account alone, yet the file is expected to be readable and
  // writable by its user.
  auto security = SecurityDescriptor::from_sddl("D:P(A;;GA;;;SY)");
  ASSERT_TRUE(security.has_value());
  auto created = NamedSection::create("Global\\VornModeTest", 16, *security);
  ASSERT_TRUE(created.has_value()) << created.error().to_display();
  const auto dir = session_object_dir();
  ASSERT_TRUE(dir.has_value());
  struct stat info {};
  // The backslash in the section's name appears as %5C, its hexadecimal code, in the file name.
  ASSERT_EQ(stat((*dir + "/Global%5CVornModeTest.section").c_str(), &info), 0);
  // The mask leaves the permission bits and drops the file type that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The path of the file behind a section, for tests that plant or inspect it directly.
std::string section_file(const std::string& name) {
  const auto dir = session_object_dir();
  EXPECT_TRUE(dir.has_value());
  return dir.value_or("") + "/" + session_object_file_name(name) + ".section";
}

// A handle that is not the last one lets go without waiting for the folder, which an opener in
// another process may hold meanwhile.
TEST(NamedSectionPosix, AHandleThatIsNotTheLastClosesWhileTheFolderIsLocked) {
  test::ObjectScope scope;
  const std::string name = scope.name("VornCloseTest");
  auto security = SecurityDescriptor::from_sddl("D:P(A;;GA;;;SY)");
  ASSERT_TRUE(security.has_value());
  auto created = NamedSection::create(name, 16, *security);
  ASSERT_TRUE(created.has_value());
  auto opened = NamedSection::open(name, SectionAccess::Read);
  ASSERT_TRUE(opened.has_value() && opened->has_value());

  // flock belongs to the open file description, so this separate open conflicts with other opens
  // of the folder even inside one process.
  const UniqueFd folder(::open(session_object_dir()->c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(folder);
  ASSERT_EQ(flock(folder.get(), LOCK_EX), 0);
  // The close runs on its own thread so that one that blocks on the folder can be noticed.
  auto closing = std::async(std::launch::async, [&] { opened->reset(); });
  const auto status = closing.wait_for(std::chrono::seconds(5));
  // Unlocked before the status is checked: the future of std::async waits in its destructor, so
  // leaving with a blocked close and the folder still locked would hang.
  ASSERT_EQ(flock(folder.get(), LOCK_UN), 0);
  closing.wait();
  EXPECT_EQ(status, std::future_status::ready);
  // The first handle is still open, so the section must have survived the other's close.
  EXPECT_TRUE(NamedSection::open(name, SectionAccess::Read).value().has_value());
}

// A file no handle holds (its holders were killed, or closed at the same moment) is no section:
// an open removes it, and the next create starts from zeros.
TEST(NamedSectionPosix, AFileNoHandleHoldsIsNoSection) {
  test::ObjectScope scope;
  const std::string name = scope.name("VornLeftTest");
  ASSERT_TRUE(session_object_dir().has_value());
  const std::string file = section_file(name);
  {
    const UniqueFd left(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    ASSERT_TRUE(left);
    ASSERT_EQ(::write(left.get(), "left", 4), 4);
    // Extends the four written bytes to 16 with zeros, the size of the section created later.
    ASSERT_EQ(ftruncate(left.get(), 16), 0);
  }
  EXPECT_EQ(NamedSection::open(name, SectionAccess::Read).value(), std::nullopt);
  struct stat info {};
  // stat has to fail: the open that found no section also took the file away.
  EXPECT_NE(stat(file.c_str(), &info), 0);

  // O_EXCL makes a new file and fails on an existing one. The leftover is planted again because
  // the open above removed the first.
  ASSERT_EQ(::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)), 0);
  ASSERT_EQ(truncate(file.c_str(), 16), 0);
  {
    const UniqueFd left(::open(file.c_str(), O_WRONLY));
    ASSERT_EQ(::write(left.get(), "left", 4), 4);
  }
  auto security = SecurityDescriptor::from_sddl("D:P(A;;GA;;;SY)");
  ASSERT_TRUE(security.has_value());
  auto created = NamedSection::create(name, 16, *security);
  ASSERT_TRUE(created.has_value());
  // The planted file has the right name and size but no holder, so it does not count as existing.
  EXPECT_FALSE(created->already_existed);
  auto view = created->section.map(SectionAccess::Read, 16);
  ASSERT_TRUE(view.has_value());
  // Reused content would show in the first four bytes, which held "left".
  for (std::byte b : view->bytes()) EXPECT_EQ(b, std::byte{0});
}

}  // namespace
}  // namespace vorn::platform
