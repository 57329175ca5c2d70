/*
 * Checks where the management script is looked for and which environment it is given, without
 * running any PowerShell. The lookup tests build an installed folder and a development tree inside
 * a scratch folder, plant a file at the script's relative path in one or both, and compare the
 * resulting path or the exact error text. The start and stop-all calls are then shown to hand that
 * lookup error on unchanged. The environment tests touch no files: they pass in a list of
 * variables and compare the list that comes back.
 */
#include "streaming_host/sunshine_script.h"

#include <gtest/gtest.h>

#include "platform/system_folder.h"
#include "support/scratch_folder.h"

namespace vorn::streaming_host {
namespace {

using test::ScratchFolder;

constexpr std::string_view kMissing =
    "The Sunshine instance manager is missing from this installation";

// Creates the folders as needed, so a test can plant into a tree that does not exist yet. The
// content is never run here; the lookup tests need only a regular file at this path.
std::filesystem::path plant_script(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "installer");
  const auto script = folder / "installer" / "manage-sunshine-instance.ps1";
  test::write_bytes(script, "# stand-in\n");
  return script;
}

TEST(SunshineScriptPath, ReleaseTakesTheScriptBesideTheExecutable) {
  ScratchFolder root;
  const auto script = plant_script(root / "app");
  EXPECT_EQ(sunshine_script_path({root / "app", std::nullopt}), script);
  // A development build prefers the installed layout too.
  plant_script(root / "tree");
  EXPECT_EQ(sunshine_script_path({root / "app", root / "tree"}), script);
}

TEST(SunshineScriptPath, DevelopmentTreeIsTheSecondChoice) {
  ScratchFolder root;
  std::filesystem::create_directories(root / "app");
  const auto script = plant_script(root / "tree");
  EXPECT_EQ(sunshine_script_path({root / "app", root / "tree"}), script);
  // A release build has no development location.
  EXPECT_EQ(sunshine_script_path({root / "app", std::nullopt}),
            std::unexpected(std::string(kMissing)));
}

// A path that exists is not enough: a directory with the script's exact name has to count as
// missing.
TEST(SunshineScriptPath, FolderOfTheScriptsNameIsNotTheScript) {
  ScratchFolder root;
  std::filesystem::create_directories(root / "app" / "installer" / "manage-sunshine-instance.ps1");
  EXPECT_EQ(sunshine_script_path({root / "app", std::nullopt}),
            std::unexpected(std::string(kMissing)));
  // Default locations name no folder at all and end in the same error.
  EXPECT_EQ(sunshine_script_path({}), std::unexpected(std::string(kMissing)));
}

TEST(SunshineScriptPath, IsLookedUpAnewForEveryRun) {
  ScratchFolder root;
  const ScriptLocations locations{root / "app", std::nullopt};
  EXPECT_FALSE(sunshine_script_path(locations).has_value());
  const auto script = plant_script(root / "app");
  EXPECT_EQ(sunshine_script_path(locations), script);
}

// The test program has no installer folder beside it, and tests build no development tree.
TEST(StartSunshineInstance, MissingScriptIsReportedPerRun) {
  // The display id is well formed, so the missing script is what stops the start.
  const SunshineStart start{1, "{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}", 54321,
                            mapping::SunshineCapture::Auto};
  EXPECT_EQ(start_sunshine_instance(installed_script_locations(), start),
            std::unexpected(std::string(kMissing)));
  EXPECT_EQ(stop_all_sunshine_instances(installed_script_locations()),
            std::unexpected(std::string(kMissing)));
}

// The two search paths are matched without regard to case and overwritten in place, so "Path" and
// "psmodulepath" keep their spelling and position while "evil" and "x" disappear. The ProgramFiles
// value "pf" passes through and also supplies the second module folder.
TEST(ScriptEnvironment, ReplacesTheSearchPathsWhateverTheirCaseAndKeepsTheRest) {
  const std::filesystem::path system = std::filesystem::path("sys") / "System32";
  const auto environment = script_environment(
      system, {{"Path", "evil"}, {"TEMP", "t"}, {"ProgramFiles", "pf"}, {"psmodulepath", "x"}});
  const std::string separator(1, platform::search_path_separator());
  const auto text = [](const std::filesystem::path& p) { return p.string(); };
  const auto powershell = system / "WindowsPowerShell" / "v1.0";
  // Order matters in this comparison. Joining with "" leaves a trailing separator on the
  // PowerShell folder, which the expected text includes.
  const std::vector<platform::EnvironmentVariable> expected{
      {"Path",
       text(system) + separator + text(system / "Wbem") + separator + text(powershell / "")},
      {"TEMP", "t"},
      {"ProgramFiles", "pf"},
      {"psmodulepath", text(powershell / "Modules") + separator +
                           text(std::filesystem::path("pf") / "WindowsPowerShell" / "Modules")}};
  EXPECT_EQ(environment, expected);
}

TEST(ScriptEnvironment, AddsTheSearchPathsWhenAbsent) {
  const auto environment = script_environment("sys", {});
  ASSERT_EQ(environment.size(), 2u);
  EXPECT_EQ(environment[0].name, "PATH");
  // With no ProgramFiles variable to build on, the module path holds the system folder's modules
  // alone, with no separator after it.
  EXPECT_EQ(environment[1].name, "PSModulePath");
  EXPECT_EQ(environment[1].value,
            (std::filesystem::path("sys") / "WindowsPowerShell" / "v1.0" / "Modules").string());
}

}  // namespace
}  // namespace vorn::streaming_host
