#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

// A descriptor opened elsewhere in this process without close-on-exec must not reach the child.
TEST(ProcessRunPosix, ChildHoldsOnlyItsStandardStreams) {
  const int stray = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(stray, 3);
  const std::string held = "/proc/self/fd/" + std::to_string(stray);
  const auto output = run_captured(
      {"/bin/sh",
       {"-c", "if [ -e " + held + " ]; then echo held; else echo closed; fi; read line; echo $?"},
       {},
       current_environment()});
  close(stray);
  ASSERT_TRUE(output.has_value());
  // Standard input is the null device: the read meets its end at once.
  EXPECT_EQ(output->standard_output, "closed\n1\n");
}

}  // namespace
}  // namespace vorn::platform
