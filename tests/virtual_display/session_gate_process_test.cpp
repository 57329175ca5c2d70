/*
 * Checks with real processes that a session gate admits one holder per name. A helper program
 * takes the gate, this process and a second helper are refused, and killing the first helper frees
 * it.
 */
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/object_scope.h"
#include "virtual_display/session_section.h"

namespace vorn::virtual_display {
namespace {

using test::ChildProcess;

TEST(SessionGateAcrossProcesses, IsHeldByOneProcessAndReleasedWhenItIsKilled) {
  test::ObjectScope scope;
  const std::string name = scope.name("VornGateProcessTest");
  auto holder = ChildProcess::start(ChildProcess::beside_this_test("session_gate_holder"), {name});
  ASSERT_TRUE(holder.has_value());
  // Blocks until the helper has the gate, so the attempts below cannot come first.
  ASSERT_EQ(holder->read_line(), "held");

  const RequestedMonitor monitor{1, {800, 600, 60, 1}};
  auto second = create_session_gate({&monitor, 1}, name);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "another VORN mapping session is already running");
  auto rival = ChildProcess::start(ChildProcess::beside_this_test("session_gate_holder"), {name});
  ASSERT_TRUE(rival.has_value());
  EXPECT_EQ(rival->read_line(), "another VORN mapping session is already running");

  // Returns only when the process is gone, so the next attempt needs no retry.
  holder->kill();
  auto after = create_session_gate({&monitor, 1}, name);
  EXPECT_TRUE(after.has_value()) << after.error();
}

}  // namespace
}  // namespace vorn::virtual_display
