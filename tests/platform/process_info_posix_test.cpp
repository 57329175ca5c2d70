#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/process_info.h"

namespace vorn::platform {
namespace {

// The ids are asked of the system once; every thread still has its own.
TEST(ProcessIds, EachThreadHasItsOwnThreadId) {
  ASSERT_EQ(current_thread_id(), static_cast<std::uint32_t>(gettid()));
  std::uint32_t other = 0;
  std::uint32_t other_system = 0;
  std::thread([&] {
    other = current_thread_id();
    other_system = static_cast<std::uint32_t>(gettid());
  }).join();
  EXPECT_EQ(other, other_system);
  EXPECT_NE(other, current_thread_id());
  EXPECT_EQ(current_process_id(), static_cast<std::uint32_t>(getpid()));
}

// A forked child that logs must print its own ids, not the ones its parent kept.
TEST(ProcessIds, AForkedChildHasIdsOfItsOwn) {
  const std::uint32_t parent = current_process_id();
  ASSERT_EQ(current_thread_id(), static_cast<std::uint32_t>(gettid()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto pid = static_cast<std::uint32_t>(getpid());
    const bool own = pid != parent && current_process_id() == pid &&
                     current_thread_id() == static_cast<std::uint32_t>(gettid());
    _exit(own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace vorn::platform
