/*
 * Covers two refusals of the POSIX named mutex: an owner locking again gets an error instead of
 * blocking, and a foreign file under the mutex's name is not accepted as one.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <variant>

#include "platform/named_mutex.h"
#include "platform/session_dir_posix.h"
#include "support/object_scope.h"

namespace vorn::platform {
namespace {

TEST(NamedMutexPosix, AnOwnerTakingItAgainIsToldRatherThanWaitingForItself) {
  test::ObjectScope scope;
  const std::string name = scope.name("VORNPlatformTest");
  auto first = NamedMutex::create_or_open(name);
  // A second handle to the same mutex, used from the same thread, so the refusal cannot depend on
  // the handle being the same.
  auto second = NamedMutex::create_or_open(name);
  ASSERT_TRUE(first.has_value() && second.has_value());
  auto held = first->lock();
  ASSERT_TRUE(held.has_value());
  auto again = second->lock();
  ASSERT_FALSE(again.has_value());
  // The reason is a variant; get_if gives null when it holds something other than a system error.
  const auto* error = std::get_if<SystemError>(&again.error().reason);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), static_cast<std::uint32_t>(EDEADLK));
}

// Whatever else carries the mutex's file name is no lock to rely on.
TEST(NamedMutexPosix, AFileThatIsNoMutexOfOursIsRefused) {
  test::ObjectScope scope;
  const std::string name = scope.name("VORNPlatformTest");
  const auto dir = session_object_dir();
  ASSERT_TRUE(dir.has_value());
  // Planted before the mutex is first opened, at the path built from its name.
  std::ofstream(*dir + "/" + session_object_file_name(name) + ".mutex.shared") << "not a mutex";
  auto mutex = NamedMutex::create_or_open(name);
  ASSERT_FALSE(mutex.has_value());
  EXPECT_EQ(mutex.error().code(), static_cast<std::uint32_t>(EPERM));
}

}  // namespace
}  // namespace vorn::platform
