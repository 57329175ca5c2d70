/*
 * Takes the renderer's three knobs from one reading of the machine, so they belong together; a
 * knob that is not set counts as 0.
 */
#include "sim/renderer_knobs.h"

#include "sim/live_state.h"

namespace vorn::sim {

RendererKnobs read_renderer_knobs() {
  RendererKnobs knobs;
  auto machine = read_machine();
  if (!machine) return knobs;
  knobs.first_frame_delay_ms = knob(*machine, "renderer.first_frame_delay_ms").value_or(0);
  knobs.fail = knob(*machine, "renderer.fail").value_or(0) != 0;
  knobs.retryable_failures = knob(*machine, "renderer.retryable_failures").value_or(0);
  return knobs;
}

}  // namespace vorn::sim
