// The script runs of the streaming-host manager against the stand-in PowerShell and script.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/path_text.h"
#include "platform/process_info.h"
#include "platform/process_run.h"
#include "stand_in_scripts.h"

namespace vorn::streaming_host {
namespace {

constexpr std::string_view kDisplay = "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}";

// Ends each item with a line break, the last one too, which is how the recorded argument and
// folder files are laid out.
std::string lines(std::initializer_list<std::string> items) {
  std::string out;
  for (const auto& item : items) out += item + "\n";
  return out;
}

// The whole argument list is compared, so an added, dropped or reordered argument fails the test.
// The working folder must be the script's own folder.
TEST(SunshineScriptRun, StartPassesExactlyItsArgumentsInTheScriptsFolder) {
  testing::StandInScripts stand_in;
  // Port 54348 is requested, but the reply names 54321. The result has to carry the port and pid
  // of the reply, not those of the request.
  const auto started = start_sunshine_instance(
      stand_in.locations(), {7, std::string(kDisplay), 54348, mapping::SunshineCapture::Wgc});
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_EQ(started->port, 54321);
  EXPECT_EQ(started->pid, 4242u);
  const auto system = stand_in.system_folder().string();
  EXPECT_EQ(stand_in.recorded("Start.argv"),
            lines({system + "/WindowsPowerShell/v1.0/powershell.exe", "-NoLogo", "-NoProfile",
                   "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                   stand_in.script().string(), "-Action", "Start", "-GroupId", "7", "-DisplayId",
                   std::string(kDisplay), "-Port", "54348", "-Capture", "wgc"}));
  EXPECT_EQ(stand_in.recorded("Start.cwd"), lines({stand_in.script().parent_path().string()}));
  // The recorded search path has no line break at its end, so it is compared without lines(). Its
  // last entry keeps the trailing slash that script_environment gives the PowerShell folder.
  EXPECT_EQ(stand_in.recorded("Start.path"),
            system + ":" + system + "/Wbem:" + system + "/WindowsPowerShell/v1.0/");
  EXPECT_EQ(stand_in.recorded("Start.modules"),
            system + "/WindowsPowerShell/v1.0/Modules:/programs/WindowsPowerShell/Modules");
}

TEST(SunshineScriptRun, StopAllPassesExactlyItsArguments) {
  testing::StandInScripts stand_in;
  const auto stopped = stop_all_sunshine_instances(stand_in.locations());
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_EQ(stand_in.recorded("StopAll.argv"),
            lines({stand_in.system_folder().string() + "/WindowsPowerShell/v1.0/powershell.exe",
                   "-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                   "-File", stand_in.script().string(), "-Action", "StopAll"}));
  EXPECT_EQ(stand_in.recorded("StopAll.cwd"), lines({stand_in.script().parent_path().string()}));
}

// Each parameter is a display id that must be refused before a process is started, since the id
// would otherwise become part of the script's command line.
class UncheckedDisplayId : public ::testing::TestWithParam<std::string> {};

TEST_P(UncheckedDisplayId, RunsNothing) {
  testing::StandInScripts stand_in;
  const auto started = start_sunshine_instance(
      stand_in.locations(), {1, GetParam(), 54321, mapping::SunshineCapture::Auto});
  EXPECT_EQ(started, std::unexpected("Sunshine display id is not a braced UUID: " + GetParam()));
  // No recorded call proves that the refusal came before the launch and not from the script's
  // reply.
  EXPECT_EQ(stand_in.recorded("calls"), "");
}

// In order: empty, without braces, upper-case digits, last group one digit short, last group one
// digit long, a 0 in place of the first dash, a g that is no hex digit, further arguments after a
// valid id, and quotes that would end an argument early. Only lower-case hex in the exact braced
// layout may pass.
INSTANTIATE_TEST_SUITE_P(Ids, UncheckedDisplayId,
                         ::testing::Values("", "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d",
                                           "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}",
                                           "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5}",
                                           "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5dd}",
                                           "{0a1b2c3d04e5f-6a7b-8c9d-0e1f2a3b4c5d}",
                                           "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5g}",
                                           "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d} -Action StopAll",
                                           "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f\"; calc; \"}"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           // Test names may hold only letters, digits and underscores, so the
                           // index names the case instead of the id, which has braces and dashes.
                           return "id" + std::to_string(param.index);
                         });

TEST(SunshineScriptRun, RepliesAreReadFromTheRealRun) {
  testing::StandInScripts stand_in;
  const SunshineStart start{2, std::string(kDisplay), 54321, mapping::SunshineCapture::Auto};
  // The result is found among other output: a progress line before it and blank lines after it are
  // skipped.
  stand_in.answer("Start", "Deploying...\n{\"ok\":true,\"port\":54321,\"pid\":99}\n\n");
  EXPECT_EQ(start_sunshine_instance(stand_in.locations(), start)->pid, 99u);
  // With nothing on standard output, the text from standard error is trimmed ("  boom \n" becomes
  // "boom") and added to the message.
  stand_in.answer("Start", "", "  boom \n");
  EXPECT_EQ(start_sunshine_instance(stand_in.locations(), start),
            std::unexpected(std::string("Sunshine manager returned no result: boom")));
  // A reply that says ok does not outweigh a failing exit status: status 1 turns the run into an
  // error.
  stand_in.answer("Start", R"({"ok":true,"port":54321,"pid":99})", "", 1);
  EXPECT_EQ(start_sunshine_instance(stand_in.locations(), start),
            std::unexpected(std::string("Sunshine manager exited with status 1")));
  // When the reply itself carries a failure message, that message is reported and exit status 2 is
  // not mentioned.
  stand_in.answer("StopAll", R"({"ok":false,"message":"no rights"})", "", 2);
  EXPECT_EQ(stop_all_sunshine_instances(stand_in.locations()),
            std::unexpected(std::string("no rights")));
}

// Standard error has to be drained while the script runs. If it were left until the end, the
// script would block on a full pipe and the caller would wait for a script that cannot finish.
TEST(SunshineScriptRun, MegabytesOnStandardErrorDoNotStallTheAnswer) {
  testing::StandInScripts stand_in;
  // 3 * 1024 * 1024 / 2 is 1,572,864 bytes, far more than a pipe holds by default.
  const std::string noise(3 * 1024 * 1024 / 2, 'e');
  stand_in.answer("Start", R"({"ok":true,"port":54321,"pid":4242})", noise);
  const SunshineStart start{2, std::string(kDisplay), 54321, mapping::SunshineCapture::Auto};
  EXPECT_EQ(start_sunshine_instance(stand_in.locations(), start)->port, 54321);
}

// The script is still in place, so the lookup succeeds and the failure comes from starting the
// process. Start and stop-all put different words before the same system error.
TEST(SunshineScriptRun, MissingPowerShellIsALaunchFailure) {
  testing::StandInScripts stand_in;
  std::filesystem::remove(stand_in.system_folder() / "WindowsPowerShell" / "v1.0" /
                          "powershell.exe");
  const SunshineStart start{2, std::string(kDisplay), 54321, mapping::SunshineCapture::Auto};
  const auto started = start_sunshine_instance(stand_in.locations(), start);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(),
            "Couldn\u2019t launch the Sunshine manager: No such file or directory (os error 2)");
  const auto stopped = stop_all_sunshine_instances(stand_in.locations());
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(),
            "Couldn\u2019t launch Sunshine cleanup: No such file or directory (os error 2)");
}

// A copy of a program in the installed layout finds the script beside it, with no build path.
TEST(SunshineScriptRun, InstalledProgramFindsTheScriptBesideIt) {
  testing::StandInScripts stand_in;
  // The test's own path is used only to find the probe built beside it; the probe then has to find
  // the script from its own location.
  const auto self = platform::path_from_utf8(platform::executable_path().value());
  // The script lies in the "installer" folder of the installed layout, so two steps up is the
  // folder where the executable belongs.
  const auto program = stand_in.script().parent_path().parent_path() / "sunshine_probe";
  std::filesystem::copy_file(self.parent_path() / "sunshine_probe", program);
  // Runs a new probe process each time, with the display id as its single argument. The probe
  // prints failures to standard output as well, so both outcomes are read from the same place.
  const auto run = [&] {
    return platform::run_captured(
        {program, {std::string(kDisplay)}, {}, platform::current_environment()});
  };
  auto output = run();
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->standard_output, "port 54321 pid 4242");
  // Removing only the script between two runs shows that the probe relies on the copy beside it
  // and does not fall back to another one.
  std::filesystem::remove(stand_in.script());
  output = run();
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->standard_output,
            "The Sunshine instance manager is missing from this installation");
}

}  // namespace
}  // namespace vorn::streaming_host
