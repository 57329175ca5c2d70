/*
 * Starts the child program through run_captured and checks what comes back: both output streams,
 * the exit code, or a start failure. A helper fills in a run with the current environment, and
 * tests then change its folder, variables or arguments before running it again.
 */
#include "platform/process_run.h"

#include <gtest/gtest.h>

#include "process_run_child_path.h"
#include "support/scratch_folder.h"

namespace vorn::platform {
namespace {

ProcessRun child(std::vector<std::string> arguments) {
  return {process_run_child(), std::move(arguments), {}, current_environment()};
}

class ProcessRunFlood : public ::testing::TestWithParam<std::size_t> {};

// Standard error is written in full before standard output, so a reader that waited on one
// stream to its end before the other would stall once the pipe is full.
TEST_P(ProcessRunFlood, ReadsBothStreamsWholeWithTheExitCode) {
  const auto output = run_captured(child({"flood", std::to_string(GetParam()), "3"}));
  ASSERT_TRUE(output.has_value()) << output.error().to_display();
  EXPECT_EQ(output->exit_code, 3);
  EXPECT_EQ(output->standard_output, "{\"ok\":true,\"port\":54321,\"pid\":4242}");
  EXPECT_EQ(output->standard_error.size(), GetParam());
  EXPECT_EQ(output->standard_error.find_first_not_of('e'), std::string::npos);
}

// The sizes are no noise at all, 71680 bytes, just over the 65536 a Linux pipe holds by default,
// and 1572864 bytes, which needs many refills. The name generator yields names such as 71680Bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, ProcessRunFlood,
                         ::testing::Values(0, 70 * 1024, 3 * 1024 * 1024 / 2),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           return std::to_string(param.param) + "Bytes";
                         });

TEST(ProcessRun, RunsInTheGivenFolderWithExactlyTheGivenEnvironment) {
  test::ScratchFolder folder;
  ProcessRun run = child({"cwd"});
  run.working_directory = folder.path();
  const auto cwd = run_captured(run);
  ASSERT_TRUE(cwd.has_value());
  // Compares the folders themselves, as the child may print another spelling of the same path, for
  // instance with links resolved.
  EXPECT_TRUE(std::filesystem::equivalent(cwd->standard_output, folder.path()))
      << cwd->standard_output;

  run = child({"env", "VORN_PROCESS_RUN_TEST"});
  run.environment.push_back({"VORN_PROCESS_RUN_TEST", "given"});
  EXPECT_EQ(run_captured(run)->standard_output, "given");
  // Replaces the whole environment, so PATH must now be unset in the child; a launcher that merged
  // in the parent's variables would print its value.
  run.environment = {{"VORN_PROCESS_RUN_TEST", "only"}};
  run.arguments = {"env", "PATH"};
  EXPECT_EQ(run_captured(run)->standard_output, "<unset>");
}

TEST(ProcessRun, MissingProgramIsAStartFailure) {
  test::ScratchFolder folder;
  // The failure has to arrive as an error result, not as an exit code of a child that never ran.
  EXPECT_FALSE(run_captured({folder / "absent.exe", {}, {}, current_environment()}).has_value());
}

}  // namespace
}  // namespace vorn::platform
