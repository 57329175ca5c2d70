// Test helper: takes the session gate under the given section name, says so on one line of
// standard output ("held", or the error), and keeps it until it is killed.

#include <cstdio>
#include <thread>

#include "virtual_display/session_section.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const vorn::virtual_display::RequestedMonitor monitor{0, {1920, 1080, 60, 1}};
  auto gate = vorn::virtual_display::create_session_gate({&monitor, 1}, argv[1]);
  std::printf("%s\n", gate ? "held" : gate.error().c_str());
  std::fflush(stdout);
  if (!gate) return 1;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
