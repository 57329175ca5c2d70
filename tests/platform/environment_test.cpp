#include "platform/environment.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/process_info.h"

namespace vorn::platform {
namespace {

TEST(Environment, UnsetAndEmptyAreTheSame) {
  set_env_var("VORN_TEST_VARIABLE", std::nullopt);
  EXPECT_EQ(env_var("VORN_TEST_VARIABLE"), std::nullopt);
  set_env_var("VORN_TEST_VARIABLE", "");
  EXPECT_EQ(env_var("VORN_TEST_VARIABLE"), std::nullopt);
  set_env_var("VORN_TEST_VARIABLE", "C:\\Users\\\xc3\xa9");
  EXPECT_EQ(env_var("VORN_TEST_VARIABLE"), "C:\\Users\\\xc3\xa9");
  set_env_var("VORN_TEST_VARIABLE", std::nullopt);
}

TEST(ProcessInfo, ExecutablePathNamesThisTest) {
  auto path = executable_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(path->find("platform_test"), std::string::npos) << *path;
  EXPECT_NE(current_process_id(), 0u);
}

std::int64_t now_unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// What tells a live writer's temporary file from a dead one's.
TEST(ProcessInfo, OnlyARunningProcessThatStartedBeforeTheFileMayHaveWrittenIt) {
  EXPECT_TRUE(process_may_have_written(current_process_id(), now_unix_ms()));
  // This process started long after 2001: the same id then was another process.
  EXPECT_FALSE(process_may_have_written(current_process_id(), 1'000'000'000'000));
  EXPECT_FALSE(process_may_have_written(0x7FFFFFF0u, now_unix_ms()));  // no such process
}

}  // namespace
}  // namespace vorn::platform
