/*
 * Checks how the renderer knobs are read from the simulated machine: absent, set, and from a file
 * that cannot be parsed.
 */
#include "sim/renderer_knobs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sim/scoped_root.h"

namespace vorn::sim {
namespace {

TEST(RendererKnobs, AMachineWithoutThemLetsTheStandInPresentAtOnce) {
  ScopedRoot root;
  const RendererKnobs knobs = read_renderer_knobs();
  EXPECT_EQ(knobs.first_frame_delay_ms, 0);
  EXPECT_FALSE(knobs.fail);
  EXPECT_EQ(knobs.retryable_failures, 0);
}

TEST(RendererKnobs, ReadsEachKnobOfTheMachine) {
  Machine machine = default_machine();
  machine.knobs["renderer.first_frame_delay_ms"] = 250;
  // Any value but 0 would do to mean true; 2 shows that it need not be 1.
  machine.knobs["renderer.fail"] = 2;
  machine.knobs["renderer.retryable_failures"] = 3;
  ScopedRoot root(machine);
  const RendererKnobs knobs = read_renderer_knobs();
  EXPECT_EQ(knobs.first_frame_delay_ms, 250);
  EXPECT_TRUE(knobs.fail);
  EXPECT_EQ(knobs.retryable_failures, 3);
}

TEST(RendererKnobs, AnUnreadableMachineGivesTheDefaults) {
  Machine machine = default_machine();
  machine.knobs["renderer.fail"] = 1;
  ScopedRoot root(machine);
  // Replaces the file the root has just written. The temporary stream closes at the end of this
  // statement, so the text is on disk before the read. The knob was set to 1, so false can only be
  // the default.
  std::ofstream(root.path() / "machine.json") << "{ not json";
  EXPECT_FALSE(read_renderer_knobs().fail);
}

}  // namespace
}  // namespace vorn::sim
