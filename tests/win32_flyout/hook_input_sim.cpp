/*
 * Provides the hook tests' input on the simulated machine, and adds tests that use its count of
 * installed hooks and its forced failures. Input goes through sim::send_mouse_input.
 */
#include <gtest/gtest.h>

#include "sim/input.h"
#include "support/scoped_root.h"
#include "win32_flyout/hook_input.h"

namespace vorn::win32_flyout::test {

struct InputMachine::State {
  // Lives exactly as long as the InputMachine that owns it.
  vorn::test::ScopedRoot root;
};

InputMachine::InputMachine() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it.
InputMachine::~InputMachine() = default;

void move_to(ScreenPoint at) {
  ASSERT_TRUE(sim::send_mouse_input(sim::absolute_move_to(at.x, at.y)).has_value());
}

void button(Button which, bool down) {
  const sim::MouseButton simulated =
      which == Button::Left ? sim::MouseButton::kLeft : sim::MouseButton::kRight;
  ASSERT_TRUE(sim::send_mouse_input(
                  {0, 0, sim::button_data(simulated), sim::button_flags(simulated, down), 0})
                  .has_value());
}

namespace {

TEST(FlyoutHookSimTest, ARemovedHookLeavesNoHookInstalled) {
  InputMachine machine;
  {
    // The inner scope destroys the hook before the presses its callback points to, and before the
    // second count.
    Presses presses;
    auto hook = install_flyout_hook(presses.callback());
    ASSERT_TRUE(hook.has_value()) << hook.error().message();
    EXPECT_EQ(sim::low_level_hook_count(), 1u);
  }
  EXPECT_EQ(sim::low_level_hook_count(), 0u);
}

TEST(FlyoutHookSimTest, AFailedHookIsTheSystemErrorAndLeavesNoThread) {
  sim::Machine machine = sim::default_machine();
  // Set before the root is built from this machine; the 5 must come back as the error code.
  machine.knobs["fail.SetWindowsHookExW(mouse)"] = 5;
  vorn::test::ScopedRoot root(machine);
  Presses presses;
  auto hook = install_flyout_hook(presses.callback());
  ASSERT_FALSE(hook.has_value());
  EXPECT_EQ(hook.error().code(), 5u);
  EXPECT_EQ(sim::low_level_hook_count(), 0u);
}

}  // namespace
}  // namespace vorn::win32_flyout::test
