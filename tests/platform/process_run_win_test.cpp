/*
 * Checks the exact command line a Windows child receives for arguments that need careful quoting.
 */
#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/path_text.h"
#include "platform/process_run.h"
#include "process_run_child_path.h"

namespace vorn::platform {
namespace {

TEST(ProcessRunWin, ChildReceivesTheQuotedArgumentList) {
  const auto program = process_run_child();
  const auto output = run_captured(
      {program,
       {"command-line", "two words", "", "quote\"inside", "back\\slash\\", "end\\\\", "tab\there"},
       {},
       current_environment()});
  ASSERT_TRUE(output.has_value()) << output.error().to_display();
  EXPECT_EQ(output->standard_output,
            quote_windows_argument(path_to_utf8(program)) +
                R"( command-line "two words" "" "quote\"inside" back\slash\ end\\ "tab)" + "\t" +
                R"(here")");
}

}  // namespace
}  // namespace vorn::platform
