#include <gtest/gtest.h>

#include "platform/process_run.h"
#include "process_run_child_path.h"

namespace vorn::platform {
namespace {

TEST(ProcessRunPosix, ChildReceivesExactlyTheArgumentVector) {
  const auto program = process_run_child();
  const auto output = run_captured(
      {program, {"command-line", "two words", "", "a'b\"c", "$HOME;x"}, {}, current_environment()});
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->standard_output,
            program.string() + "\ncommand-line\ntwo words\n\na'b\"c\n$HOME;x\n");
}

}  // namespace
}  // namespace vorn::platform
