#include "platform/environment.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorn::platform
