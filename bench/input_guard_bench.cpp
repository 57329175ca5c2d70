// One physical mouse move through a guard's low-level hook on the simulated machine, with a
// navigation map built (the desk covered by a mirror of the laptop, which stays the one
// allowed monitor). Windows removes hooks that are slow, so this is the budget that matters.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "input/input_guard.h"
#include "sim/cursor.h"
#include "sim/input.h"
#include "sim/windows.h"
#include "support/scoped_root.h"

namespace {

using namespace vorn;

struct Guarded {
  test::ScopedRoot root;
  sim::Hwnd window = 0;
  std::optional<input::InputGuard> guard;

  Guarded() {
    (void)sim::register_class("VORNMirrorBench", sim::def_window_proc);
    window = sim::create_window({0, "VORNMirrorBench", "mirror", 0x90000000u, 0, 0, 2560, 1440, 0})
                 .value_or(0);
    auto started = input::InputGuard::start(window, {0, 0, 2560, 1440}, {2560, 0, 5440, 1800}, 0);
    if (!started) {
      std::fprintf(stderr, "guard start failed: %s\n", started.error().c_str());
      std::abort();
    }
    guard.emplace(std::move(*started));
  }
  ~Guarded() {
    guard.reset();
    (void)sim::destroy_window(window);
  }
};

// The hook on the guard's own thread, as it runs inside the owner's message wait: a move on
// the laptop passes; a move onto the covered desk is dropped and the cursor placed.
void BM_PhysicalMove(benchmark::State& state) {
  Guarded guarded;
  const bool onto_target = state.range(0) != 0;
  (void)sim::set_cursor_pos(3000, 500);
  std::int32_t step = 1;
  for (auto _ : state) {
    if (onto_target) {
      (void)sim::set_cursor_pos(2560, 500);
      sim::physical_mouse({-40, 0, 0, sim::win32::kMouseEventMove, 0});
    } else {
      sim::physical_mouse({step, 0, 0, sim::win32::kMouseEventMove, 0});
      step = -step;
    }
  }
}
BENCHMARK(BM_PhysicalMove)->ArgName("onto_target")->Arg(0)->Arg(1);

}  // namespace
