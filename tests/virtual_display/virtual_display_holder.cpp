// Test helper: what a mapping session does to get its virtual monitors. It takes the session
// gate for two monitors (connector 3 at 1280x720@60, connector 0 at 800x600@30), creates the
// virtual display device and says "created" (or the error) on standard output. When its
// standard input ends it closes the device, says "closed", and keeps the gate until killed.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include "virtual_display/session_section.h"
#include "virtual_display/software_device.h"

namespace vd = vorn::virtual_display;

int main() {
  const vd::RequestedMonitor monitors[] = {{3, {1280, 720, 60, 1}}, {0, {800, 600, 30, 1}}};
  auto gate = vd::create_session_gate(monitors);
  if (!gate) {
    std::printf("%s\n", gate.error().c_str());
    return 1;
  }
  std::atomic<bool> cancel{false};
  std::optional device(
      vd::create_virtual_display(cancel, vorn::core::steady_clock(), vd::system_software_device()));
  if (!*device) {
    std::printf("%s\n", (*device).error().to_display().c_str());
    return 1;
  }
  std::printf("created\n");
  std::fflush(stdout);
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0) {
  }
  device.reset();
  std::printf("closed\n");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
