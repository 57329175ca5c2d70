// The simulated machine's software devices. Creating one starts the simulated driver host
// (vorn_sim_idd_host) with a lifeline pipe on its standard input; the host reports the
// creation on its standard output, which a thread of ours turns into the creation callback, as
// the platform calls it from a thread of its own. Closing the device closes the lifeline and
// waits for the host to remove its monitors and end; a creator that dies closes it too.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/utf.h"
#include "platform/thread_name.h"
#include "platform/unique_fd_posix.h"
#include "sim/live_state.h"
#include "virtual_display/software_device.h"

extern char** environ;

namespace vorn::virtual_display {
namespace {

constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;

std::uint32_t hresult_from_win32(std::uint32_t code) { return 0x80070000u | (code & 0xFFFFu); }

using platform::UniqueFd;

struct SimDevice {
  pid_t host = -1;
  UniqueFd lifeline;  // our end of the host's standard input
  std::thread reporter;
};

std::string read_report_line(int fd) {
  std::string line;
  char c;
  for (;;) {
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || c == '\n') return line;
    line += c;
  }
}

// One creation report, then the callback; a host that ends without one failed the creation.
void report_creation(SimDevice* device, UniqueFd report, void* context) {
  platform::set_current_thread_name("vorn-sim-report");
  const std::string line = read_report_line(report.get());
  report.reset();
  constexpr std::string_view kCreated = "created ";
  if (line.starts_with(kCreated)) {
    const std::u16string id = core::utf8_to_utf16(std::string_view(line).substr(kCreated.size()));
    std::uint32_t result = 0;
    auto machine = sim::read_machine();
    if (machine) {
      if (auto failure = sim::take_call_failure(*machine, "SwDeviceCreateCallback"))
        result = hresult_from_win32(*failure);
    }
    sw_device_created(device, result, context, id.c_str());
  } else {
    sw_device_created(device, hresult_from_win32(kErrorGenFailure), context, nullptr);
  }
}

std::string to_utf8(std::u16string_view text) { return core::utf16_to_utf8(text); }

class SimSoftwareDevices final : public SoftwareDeviceApi {
 public:
  std::uint32_t create(const SoftwareDeviceDescription& description, void* context,
                       SwDeviceHandle* device) override {
    auto machine = sim::read_machine();
    if (!machine) return hresult_from_win32(kErrorGenFailure);
    if (auto failure = sim::take_call_failure(*machine, "SwDeviceCreate"))
      return hresult_from_win32(*failure);

    auto lifeline = platform::open_pipe();
    auto report = platform::open_pipe();
    if (!lifeline || !report) return hresult_from_win32(kErrorNotEnoughMemory);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, lifeline->read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, report->write.get(), STDOUT_FILENO);
    const std::string program = VORN_SIM_IDD_HOST;
    const std::string enumerator = to_utf8(description.enumerator_name);
    const std::string instance = to_utf8(description.instance_id);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(enumerator.c_str()),
                    const_cast<char*>(instance.c_str()), nullptr};
    // A process group of its own, as a Windows driver host is no part of its creator's
    // console: Ctrl-C in the creator's terminal does not reach the host.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The host has its copies of these ends: with ours gone, the report pipe ends when the host
    // does, and the lifeline only through our write end.
    lifeline->read.reset();
    report->write.reset();
    if (spawned != 0) return hresult_from_win32(kErrorGenFailure);
    auto created = std::make_unique<SimDevice>(SimDevice{pid, std::move(lifeline->write), {}});
    created->reporter =
        std::thread(report_creation, created.get(), std::move(report->read), context);
    *device = created.release();  // the handle owns it until close
    return 0;
  }

  void close(SwDeviceHandle handle) override {
    const std::unique_ptr<SimDevice> device(static_cast<SimDevice*>(handle));
    device->lifeline.reset();
    wait_for_host(device->host);
    device->reporter.join();
  }

 private:
  // The host removes its monitors and ends; one that hangs is ended after ten seconds. Its
  // process descriptor becomes readable when it ends; where process descriptors are not
  // allowed, the wait looks again every 5 ms.
  static void wait_for_host(pid_t host) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The system call itself: this C library's declaration of its wrapper lacks C linkage.
    const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, host, 0)));
    int status;
    while (waitpid(host, &status, WNOHANG) == 0) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= 0s) {
        kill(host, SIGKILL);
        waitpid(host, &status, 0);
        return;
      }
      if (!ended) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(5ms, left));
        continue;
      }
      pollfd ready{ended.get(), POLLIN, 0};
      (void)::poll(&ready, 1,
                   static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
  }
};

}  // namespace

SoftwareDeviceApi& system_software_device() {
  static SimSoftwareDevices devices;
  return devices;
}

}  // namespace vorn::virtual_display
