/*
 * Checks when a named event can be found and how its signals reach a waiter. The handle from
 * create does the waiting, and a second handle from open_for_signal does the signalling. An event
 * nobody holds is reported as a success with an empty optional, so the tests look at both layers.
 */
#include "platform/named_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "platform/process_info.h"
#include "support/thread_state.h"

namespace vorn::platform {
namespace {

constexpr std::string_view kName = "Local\\VORNPlatformEventTest-v1";

// The POSIX objects live under VORN_SIM_ROOT: a root of the test's own keeps tests that run at
// the same time apart. Windows ignores the variable.
class NamedEvent : public ::testing::Test {
 protected:
  // The old value is read in the initialiser list, before the body overwrites the variable.
  NamedEvent()
      : root_(std::filesystem::path(::testing::TempDir()) /
              ("vorn-event-test-" + std::to_string(current_process_id()))),
        previous_(env_var("VORN_SIM_ROOT")) {
    set_env_var("VORN_SIM_ROOT", root_.string());
  }
  ~NamedEvent() override {
    set_env_var("VORN_SIM_ROOT", previous_);
    // The overload with an error code is used because an exception leaving a destructor would end
    // the process.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  std::filesystem::path root_;
  std::optional<std::string> previous_;
};

TEST_F(NamedEvent, NobodyHoldsAnEventThatWasNotCreatedOrIsGone) {
  // The fixture has the same name as the class under test, so that class is written with its
  // namespace throughout.
  auto absent = platform::NamedEvent::open_for_signal(kName);
  ASSERT_TRUE(absent.has_value()) << absent.error().to_display();
  EXPECT_FALSE(absent->has_value());
  {
    auto created = platform::NamedEvent::create(kName);
    ASSERT_TRUE(created.has_value()) << created.error().to_display();
    auto present = platform::NamedEvent::open_for_signal(kName);
    ASSERT_TRUE(present.has_value() && present->has_value());
  }
  // Both handles ended with the block, and the name went with them.
  auto gone = platform::NamedEvent::open_for_signal(kName);
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->has_value());
}

TEST_F(NamedEvent, ASignalFromAnotherHandleEndsTheWaitAndSignalsBeforeItFoldIntoOne) {
  auto created = platform::NamedEvent::create(kName);
  ASSERT_TRUE(created.has_value()) << created.error().to_display();
  auto opened = platform::NamedEvent::open_for_signal(kName);
  ASSERT_TRUE(opened.has_value() && opened->has_value());
  platform::NamedEvent& signaller = **opened;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(signaller.signal().has_value());
  EXPECT_TRUE(created->wait().has_value());
  // The three signals were one: the next wait needs a new signal, which a thread gives later.
  std::atomic<bool> signalled_again{false};
  // Taken here because this is the thread that will wait; inside the lambda it would give the
  // signaller's id.
  const std::uint64_t waiter = vorn::test::current_thread_id();
  std::thread later([&] {
    // Signals after the waiter is asleep, so that the signal has to wake a blocked thread and is
    // not just found pending.
    EXPECT_TRUE(vorn::test::eventually_asleep(waiter));
    // Set before the signal, so a wait ended by it must see true. Had the earlier signals been
    // counted one by one, the second wait would return at once and could find false.
    signalled_again = true;
    ASSERT_TRUE(signaller.signal().has_value());
  });
  EXPECT_TRUE(created->wait().has_value());
  EXPECT_TRUE(signalled_again.load());
  later.join();
}

}  // namespace
}  // namespace vorn::platform
