// Test helper: another program of the simulated root, started with the root in VORN_SIM_ROOT.
//   window_process window           creates a window, prints its handle and waits to be killed
//   window_process raise HWND HWND  raises the two windows in turn, says "raising" after the
//                                   first round and goes on until it is killed

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string_view>

#include "sim/windows.h"

namespace {

using vorn::sim::Hwnd;

int run_window() {
  if (!vorn::sim::register_class("TestWindow", vorn::sim::def_window_proc)) return 1;
  auto window = vorn::sim::create_window({.class_name = "TestWindow", .title = "", .style = 0});
  if (!window) return 1;
  std::printf("%s\n", vorn::sim::handle_text(*window).c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}

int run_raise(Hwnd back, Hwnd front) {
  for (bool said = false;; said = true) {
    if (!vorn::sim::raise_window(back) || !vorn::sim::raise_window(front)) return 1;
    if (!said) {
      std::printf("raising\n");
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "window" && argc == 2) return run_window();
  if (mode == "raise" && argc == 4) {
    const std::optional<Hwnd> back = vorn::sim::handle_from_text(argv[2]);
    const std::optional<Hwnd> front = vorn::sim::handle_from_text(argv[3]);
    if (back && front) return run_raise(*back, *front);
  }
  std::fprintf(stderr, "usage: window_process window | raise HWND HWND\n");
  return 2;
}
