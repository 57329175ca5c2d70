#include <gtest/gtest.h>

#include "ui/shell_openers.h"

namespace vorn::ui {
namespace {

// Under Wine the Windows folder holds Wine's own explorer.exe, which takes the settings address.
TEST(ShellOpeners, StartExplorerFromTheWindowsFolderWithTheSettingsPage) {
  EXPECT_EQ(open_windows_display_settings(), std::nullopt);
}

}  // namespace
}  // namespace vorn::ui
