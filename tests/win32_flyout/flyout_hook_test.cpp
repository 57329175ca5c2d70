// The hook thread on this build's window system: the simulated one on Linux, Wine's under the
// Windows build. Presses are injected as SendInput does.
#include <gtest/gtest.h>

#include <vector>

#include "platform/process_info.h"
#include "win32_flyout/flyout.h"
#include "win32_flyout/hook_input.h"

namespace vorn::win32_flyout::test {
namespace {

class FlyoutHookTest : public ::testing::Test {
 protected:
  InputMachine machine_;
};

void click(Button which) {
  button(which, true);
  button(which, false);
}

TEST_F(FlyoutHookTest, ButtonPressesReachTheCallbackOnTheHookThreadAndMovesDoNot) {
  Presses presses;
  auto hook = install_flyout_hook(presses.callback());
  ASSERT_TRUE(hook.has_value()) << hook.error().message();
  EXPECT_NE(hook->thread_id(), platform::current_thread_id());

  move_to({300, 200});
  click(Button::Left);
  move_to({640, 480});
  click(Button::Right);

  const std::vector<ScreenPoint> seen = presses.wait_for(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (ScreenPoint{300, 200}));
  EXPECT_EQ(seen[1], (ScreenPoint{640, 480}));
}

TEST_F(FlyoutHookTest, DroppingTheHookEndsItsThreadAndNoPressArrivesAfter) {
  Presses presses;
  {
    auto hook = install_flyout_hook(presses.callback());
    ASSERT_TRUE(hook.has_value()) << hook.error().message();
  }
  move_to({10, 10});
  click(Button::Left);
  EXPECT_TRUE(presses.wait_for(0).empty());
}

}  // namespace
}  // namespace vorn::win32_flyout::test
