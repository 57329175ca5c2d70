/*
 * Runs data_folder() under different settings of three environment variables and checks which
 * folder comes out, or that none does. Each row of the table at the end is one test: the fixture
 * saves the real values, the body overwrites all three from the row, and the fixture puts the
 * saved ones back. The variables belong to the whole process, so the tests rely on running one
 * after another.
 */
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace vorn::platform {
namespace {

// Without LOCALAPPDATA the Linux build keeps its data in the XDG data home.
struct DataHomeCase {
  // Becomes the end of the test's name, so it is kept to letters, digits and underscores and
  // differs in each row.
  const char* name;
  std::optional<std::string> local_app_data;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  // The expected result; nullopt means that no folder is found.
  std::optional<std::string> folder;
};

void PrintTo(const DataHomeCase& c, std::ostream* os) { *os << c.name; }

class DataHome : public testing::TestWithParam<DataHomeCase> {
 protected:
  void SetUp() override {
    for (const char* name : kNames) saved_.push_back(env_var(name));
  }
  void TearDown() override {
    // saved_ was filled in the order of kNames, so index i joins a value to its variable.
    for (std::size_t i = 0; i < saved_.size(); ++i) set_env_var(kNames[i], saved_[i]);
  }
  static constexpr const char* kNames[] = {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_P(DataHome, PicksTheFirstUsableFolder) {
  const DataHomeCase& c = GetParam();
  set_env_var("LOCALAPPDATA", c.local_app_data);
  set_env_var("XDG_DATA_HOME", c.xdg_data_home);
  set_env_var("HOME", c.home);
  const auto folder = data_folder();
  EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.folder);
}

// The relative rows show the fallthrough: "xdg" is skipped and HOME decides, while a relative
// "home" has nothing after it and gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Environments, DataHome,
    testing::Values(
        DataHomeCase{"local_app_data_first", "/appdata", "/xdg", "/home/u", "/appdata/VORN"},
        DataHomeCase{"xdg_data_home", std::nullopt, "/xdg", "/home/u", "/xdg/VORN"},
        DataHomeCase{"relative_xdg_is_ignored", std::nullopt, "xdg", "/home/u",
                     "/home/u/.local/share/VORN"},
        DataHomeCase{"home_alone", std::nullopt, std::nullopt, "/home/u",
                     "/home/u/.local/share/VORN"},
        DataHomeCase{"relative_home_is_ignored", std::nullopt, std::nullopt, "home",
                     std::nullopt},
        DataHomeCase{"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace vorn::platform
