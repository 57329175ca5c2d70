/*
 * Calls the openers themselves and checks what reaches the shell, or the text returned when it
 * cannot start anything. One table of OpenerCase drives both outcomes, and VORN_SIM_ROOT chooses
 * between them: set to a scratch folder, requests are logged there; unset, the call ends in
 * ENOTSUP. An opener returns nullopt on success and a displayable message otherwise.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>

#include "platform/system_error.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "ui/shell_openers.h"
#include "ui/ui_constants.h"

namespace vorn::ui {
namespace {

using vorn::test::ScopedEnv;

struct OpenerCase {
  std::string_view name;
  std::function<std::optional<std::string>()> open;
  std::string recorded;  // the shell's line
  std::string failure;   // the message when the shell cannot start explorer.exe
};

void PrintTo(const OpenerCase& c, std::ostream* os) { *os << c.name; }

class ShellOpeners : public testing::TestWithParam<OpenerCase> {
 protected:
  // Must stay above local_, whose initializer reads it, because members are built in declaration
  // order.
  vorn::test::ScratchFolder scratch_;
  const ScopedEnv local_{"LOCALAPPDATA", (scratch_ / "local").string()};
};

// The simulated shell records what explorer.exe would have been started with.
TEST_P(ShellOpeners, StartExplorerWithTheirOneArgument) {
  const ScopedEnv sim("VORN_SIM_ROOT", (scratch_ / "sim").string());
  EXPECT_EQ(GetParam().open(), std::nullopt);
  // Comparing the whole file also proves that one call logs exactly one request.
  EXPECT_EQ(vorn::test::read_bytes(scratch_ / "sim" / "shell-requests.log"),
            "explorer\t" + GetParam().recorded + "\n");
}

// Linux has no explorer.exe to start outside the simulated machine.
TEST_P(ShellOpeners, ReportTheShellsFailureAfterTheirOwnWords) {
  const ScopedEnv sim("VORN_SIM_ROOT", std::nullopt);
  EXPECT_EQ(GetParam().open(),
            GetParam().failure + platform::SystemError::os(ENOTSUP).to_display());
}

// The panel opener needs a port, so a lambda binds 54321 to fit the argumentless open field.
INSTANTIATE_TEST_SUITE_P(
    Openers, ShellOpeners,
    testing::Values(OpenerCase{"ProjectHome", open_project_home_page, std::string(kProjectHomeUrl),
                               "Couldn\u2019t open the VORN repository: "},
                    OpenerCase{"SunshinePanel", [] { return open_sunshine_web_panel(54321); },
                               "https://localhost:54322/",
                               "Couldn\u2019t open the Sunshine Web panel: "},
                    OpenerCase{"DisplaySettings", open_windows_display_settings,
                               "ms-settings:display",
                               "Couldn\u2019t open Windows display settings: "}));

TEST(SunshinePanelOpener, APortWithoutANextOneStartsNothing) {
  vorn::test::ScratchFolder scratch;
  const ScopedEnv sim("VORN_SIM_ROOT", (scratch / "sim").string());
  // 65535 + 1 is no valid port, so the opener returns before any request is logged.
  EXPECT_EQ(open_sunshine_web_panel(65535), "The Sunshine Web port is outside the valid range");
  EXPECT_FALSE(std::filesystem::exists(scratch / "sim" / "shell-requests.log"));
}

}  // namespace
}  // namespace vorn::ui
