// The boundary on the simulated machine: the default displays with a 1920x1080 monitor right
// of the laptop standing in for the virtual monitor, and the desk display as a mirror's target.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "input/cursor_boundary.h"
#include "sim/cursor.h"
#include "support/scoped_root.h"

namespace vorn::input {
namespace {

constexpr Rect kDesk{0, 0, 2560, 1440};
constexpr Rect kVirtual{5440, 0, 7360, 1080};

// Copies the second default monitor and replaces what identifies it, so the two stay distinct. The
// position 5440 and the single 1920 by 1080 mode have to agree with kVirtual, which the
// registrations below name as their source.
sim::Machine machine_with_virtual_monitor() {
  sim::Machine machine = sim::default_machine();
  sim::Monitor monitor = machine.monitors[1];
  monitor.name = "virtual";
  monitor.source_id = 2;
  monitor.target_id = 8388689;
  monitor.gdi_device_name = "\\\\.\\DISPLAY3";
  monitor.device_path = "\\\\?\\DISPLAY#VRT0001#1&1&0&UID8388689";
  monitor.instance_id = "";
  monitor.edid.clear();
  monitor.modes = {{1920, 1080, 60, 1}};
  monitor.current = monitor.modes[0];
  monitor.x = 5440;
  machine.monitors.push_back(monitor);
  return machine;
}

// The exit status is dropped, so callers judge a command by its output alone; a failed popen
// returns text that no expected output matches.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

// Error output is merged in, so a failing command also breaks the checks that expect an empty
// string.
std::string simctl(const std::string& args) { return run(VORN_SIMCTL " " + args + " 2>&1"); }

class BoundaryOnTheSimulatedMachine : public testing::Test {
 protected:
  // The guard state is shared by the whole process and would carry registrations from one test
  // into the next, whereas root_ is built anew with each fixture.
  void SetUp() override {
    std::lock_guard lock(input_guard_shared().mutex);
    input_guard_shared().state = {};
  }

  // What the guard's drop does with the registration of its window.
  static void remove_registration(WindowHandle window) {
    InputGuardShared& shared = input_guard_shared();
    std::lock_guard lock(shared.mutex);
    std::erase_if(shared.state.registrations,
                  [&](const GuardRegistration& r) { return r.window == window; });
    rebuild_navigation_map(shared.state);
    auto applied = apply_cursor_boundary(shared.state, system_cursor_api());
    ASSERT_TRUE(applied.has_value()) << applied.error();
  }

  test::ScopedRoot root_{machine_with_virtual_monitor()};
};

TEST_F(BoundaryOnTheSimulatedMachine, ClipsToTheAllowedMonitorsAndGivesTheClipBack) {
  ASSERT_EQ(simctl("cursor 100 100"), "");
  ASSERT_EQ(simctl("cursor"), "position=(100,100) clip=(0,0)-(7360,1800)\n");

  // The cursor at (100,100) is pushed to the clip's left edge, 2560, and keeps its y.
  refresh_guard_boundary(GuardRegistration{0x10010, kDesk, kVirtual});
  // The laptop and the virtual monitor; the cursor left the covered desk display.
  EXPECT_EQ(simctl("cursor"), "position=(2560,100) clip=(2560,0)-(7360,1800)\n");

  remove_registration(0x10010);
  // Only the clip is undone; the cursor stays where the guard had moved it.
  EXPECT_EQ(simctl("cursor"), "position=(2560,100) clip=(0,0)-(7360,1800)\n");
}

// The other clip is in place before the guard starts, so neither registering nor removing may
// replace it.
TEST_F(BoundaryOnTheSimulatedMachine, LeavesAnotherProgramsClipAlone) {
  ASSERT_EQ(simctl("clip 3000 100 3500 400"), "");
  refresh_guard_boundary(GuardRegistration{0x10010, kDesk, kVirtual});
  EXPECT_EQ(simctl("cursor"), "position=(3000,100) clip=(3000,100)-(3500,400)\n");

  remove_registration(0x10010);
  EXPECT_EQ(simctl("cursor"), "position=(3000,100) clip=(3000,100)-(3500,400)\n");
}

TEST_F(BoundaryOnTheSimulatedMachine, AForeignClipWhileGuardingIsGivenUp) {
  refresh_guard_boundary(GuardRegistration{0x10010, kDesk, kVirtual});
  ASSERT_EQ(simctl("clip 3000 100 3500 400"), "");
  // Without a new registration this re-evaluates the existing one. The clip found is no longer the
  // guard's own, so it is neither taken back here nor released on removal.
  refresh_guard_boundary(std::nullopt);
  EXPECT_EQ(simctl("cursor"), "position=(3000,100) clip=(3000,100)-(3500,400)\n");
  remove_registration(0x10010);
  EXPECT_EQ(simctl("cursor"), "position=(3000,100) clip=(3000,100)-(3500,400)\n");
}

TEST_F(BoundaryOnTheSimulatedMachine, AFailedDisplayReadGivesTheClipBack) {
  refresh_guard_boundary(GuardRegistration{0x10010, kDesk, kVirtual});
  // Confirms that the guard's clip is active first, so the full-screen clip after the failure is a
  // real change.
  ASSERT_EQ(simctl("cursor"), "position=(2560,0) clip=(2560,0)-(7360,1800)\n");
  ASSERT_EQ(simctl("set fail.GetDisplayConfigBufferSizes 31"), "");
  // With the displays unreadable there is no map to guard with, so the clip is released although
  // the registration was not removed.
  refresh_guard_boundary(std::nullopt);
  EXPECT_EQ(simctl("cursor"), "position=(2560,0) clip=(0,0)-(7360,1800)\n");
  std::lock_guard lock(input_guard_shared().mutex);
  EXPECT_FALSE(input_guard_shared().state.monitors_known);
  EXPECT_EQ(input_guard_shared().state.navigation_map, nullptr);
}

}  // namespace
}  // namespace vorn::input
