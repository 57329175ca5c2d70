/*
 * Forks a child that creates a named event and ends without closing it, then checks from the
 * parent that the leftover counts as no event and does not stop a new one from being created.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/named_event.h"

namespace vorn::platform {
namespace {

constexpr std::string_view kName = "Local\\VORNPlatformEventTest-v2";

TEST(NamedEventPosix, TheFileOfAHolderThatDiedIsNoEventAndIsReplaced) {
  const auto root = std::filesystem::path(::testing::TempDir()) /
                    ("vorn-event-posix-test-" + std::to_string(getpid()));
  // Set before the fork so that parent and child look for the event under the same root.
  set_env_var("VORN_SIM_ROOT", root.string());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto created = NamedEvent::create(kName);
    _exit(created.has_value() ? 0 : 1);  // ends without closing, as a killed process does
  }
  int status = 0;
  // The child must be gone before the parent looks, or its event would still have a holder. Exit
  // code 0 also confirms that it did create the event.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto orphan = NamedEvent::open_for_signal(kName);
  ASSERT_TRUE(orphan.has_value()) << orphan.error().to_display();
  EXPECT_FALSE(orphan->has_value());
  auto created = NamedEvent::create(kName);
  ASSERT_TRUE(created.has_value()) << created.error().to_display();
  // With a living holder the same name can be opened again.
  auto opened = NamedEvent::open_for_signal(kName);
  EXPECT_TRUE(opened.has_value() && opened->has_value());
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vorn::platform
