/*
 * Checks the argument text built for explorer.exe, mostly without starting it. The builders that
 * can fail return either the argument or a message ready for display, and the tests compare both
 * sides exactly. The profile folder cases steer the store's location through LOCALAPPDATA, which
 * therefore has to be set before the path is asked for.
 */
#include "ui/shell_openers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "config/config_paths.h"
#include "platform/path_text.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "ui/ui_constants.h"

namespace vorn::ui {
namespace {

using vorn::test::ScopedEnv;

TEST(ShellOpenerArguments, NameTheirAddressAsOneArgument) {
  EXPECT_EQ(project_home_argument(), std::string(kProjectHomeUrl));
  EXPECT_EQ(display_settings_argument(), "ms-settings:display");
}

struct PortCase {
  int port;
  std::string argument;  // empty: refused with the range message
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.port; }

class SunshinePanelArgument : public testing::TestWithParam<PortCase> {};

TEST_P(SunshinePanelArgument, OpensTheNextPortOrRefusesOneThatHasNone) {
  const auto argument = sunshine_panel_argument(GetParam().port);
  // An empty expectation selects the refusal branch; ASSERT stops the test before error() or the
  // value is read from the wrong side.
  if (GetParam().argument.empty()) {
    ASSERT_FALSE(argument.has_value());
    EXPECT_EQ(argument.error(), "The Sunshine Web port is outside the valid range");
  } else {
    ASSERT_TRUE(argument.has_value()) << argument.error();
    EXPECT_EQ(*argument, GetParam().argument);
  }
}

// The panel's port is the given one plus one, so 54321 gives 54322. The accepted range is 1 to
// 65534: 65534 still yields 65535, while 65535 has no successor, and 0 and -1 are no ports.
INSTANTIATE_TEST_SUITE_P(Ports, SunshinePanelArgument,
                         testing::Values(PortCase{54321, "https://localhost:54322/"},
                                         PortCase{1, "https://localhost:2/"},
                                         PortCase{65534, "https://localhost:65535/"},
                                         PortCase{65535, ""}, PortCase{0, ""}, PortCase{-1, ""}));

struct FolderCase {
  std::string_view name;
  std::string local_folder;  // under the scratch folder
  bool store_exists;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class ProfileFolderArgument : public testing::TestWithParam<FolderCase> {};

// explorer.exe splits an unquoted argument at its commas and the selection switch at the first
// one, so the path is quoted whole after the switch.
TEST_P(ProfileFolderArgument, SelectsAnExistingStoreFileElseOpensItsFolder) {
  const FolderCase& c = GetParam();
  vorn::test::ScratchFolder scratch;
  const ScopedEnv local("LOCALAPPDATA", platform::path_to_utf8(scratch / c.local_folder));
  // Asked for after LOCALAPPDATA is set, so this path and the one inside profile_folder_argument
  // agree.
  const auto store = config::data_path(config::kProfilesFileName);
  ASSERT_TRUE(store.has_value());
  // The file's presence alone decides between the two forms. Without it not even the parent folder
  // is created, yet an argument naming that folder is still expected.
  if (c.store_exists) {
    std::filesystem::create_directories(store->parent_path());
    vorn::test::write_bytes(*store, "{}");
  }
  const auto argument = profile_folder_argument();
  ASSERT_TRUE(argument.has_value()) << argument.error();
  if (c.store_exists)
    EXPECT_EQ(*argument, "/select,\"" + platform::path_to_utf8(*store) + "\"");
  else
    EXPECT_EQ(*argument, "\"" + platform::path_to_utf8(store->parent_path()) + "\"");
}

INSTANTIATE_TEST_SUITE_P(Folders, ProfileFolderArgument,
                         testing::Values(FolderCase{"Stored", "local", true},
                                         FolderCase{"NotStoredYet", "local", false},
                                         FolderCase{"SpacesAndCommas", "Jane Doe, x,y", true},
                                         FolderCase{"SpacesAndCommasNotStored", "a b,c", false}));

TEST(ProfileFolderArgument, RefusesAPathWithADoubleQuote) {
  vorn::test::ScratchFolder scratch;
  // The quote would end the quoted argument early, so the path is refused. The folder is never
  // created, as the check needs only the text.
  const ScopedEnv local("LOCALAPPDATA", platform::path_to_utf8(scratch.path()) + "/say \"hi\"");
  const auto argument = profile_folder_argument();
  ASSERT_FALSE(argument.has_value());
  EXPECT_EQ(argument.error(),
            "Couldn\u2019t open the profile folder: the path contains a double quote");
  // The opener hands on the builder's message unchanged, with no prefix of its own.
  EXPECT_EQ(open_profile_folder(), argument.error());
}

TEST(ProfileFolderArgument, WithoutADataFolderCannotLocateIt) {
  // All three variables are cleared so that none of them can supply a data folder from the machine
  // running the test.
  const ScopedEnv local("LOCALAPPDATA", std::nullopt);
  const ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
  const ScopedEnv home("HOME", std::nullopt);
  const auto argument = profile_folder_argument();
  ASSERT_FALSE(argument.has_value());
  EXPECT_EQ(argument.error(),
            "Couldn\u2019t locate the profile folder: LOCALAPPDATA is not available");
}

}  // namespace
}  // namespace vorn::ui
