// vorn_sim_idd_host: the simulated machine's software device with the indirect display driver
// loaded for it. Started by the simulated SwDeviceCreate with the device's enumerator and
// instance id; standard input is its lifeline: the creator holds the other end, and when that
// end closes (the device is closed, or its creator died) the device is removed. The creation
// report goes to standard output as one line: "created <device instance id>". SIGINT, SIGTERM
// and SIGHUP remove the device too; a host that dies otherwise leaves its monitors to the next
// reader of the machine, which drops them (sim/live_state.cpp).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/clock.h"
#include "driver/sim_host/machine_topology.h"
#include "sim/live_state.h"

namespace {

int stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!write(stop_pipe[1], &byte, 1);
  errno = saved;
}

// Before the device exists, so a stop signal at any moment finds the handler.
bool catch_stop_signals() {
  if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    if (sigaction(signal, &action, nullptr) != 0) return false;
  return true;
}

// Until the lifeline closes or a stop signal comes.
void wait_for_lifeline_to_close() {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
  char buffer[64];
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

bool driver_installed() {
  auto machine = vorn::sim::read_machine();
  if (!machine) return false;
  for (const auto& driver : machine->drivers)
    if (driver == "VornIndirectDisplay") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vorn_sim_idd_host <enumerator> <instance id>\n");
    return 2;
  }
  if (!catch_stop_signals()) {
    std::perror("vorn_sim_idd_host: stop signals");
    return 1;
  }
  const std::string enumerator = argv[1];
  const std::string instance = argv[2];
  // A software device's adapter interface: SWD#<enumerator>#<instance>#{display adapter class}.
  vorn::driver::sim_host::MachineTopology topology("\\\\?\\SWD#" + enumerator + "#" + instance +
                                                   "#{5b45201d-f2f2-4f3b-85bb-30ff1f953599}");
  vorn::driver::sim_host::SimIddHost host(topology, vorn::core::steady_clock());
  vorn::driver::Driver driver(host, vorn::core::steady_clock());
  host.set_driver(driver);

  std::printf("created SWD\\%s\\%s\n", enumerator.c_str(), instance.c_str());
  std::fflush(stdout);
  // Without its driver the device exists but no monitor ever appears.
  if (driver_installed()) host.start_device();
  wait_for_lifeline_to_close();
  host.remove_device();
  return 0;
}
