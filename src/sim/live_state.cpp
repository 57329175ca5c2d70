#include "sim/live_state.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/environment.h"
#include "sim/machine_json.h"

namespace vorn::sim {
namespace {

constexpr char kMachineFile[] = "machine.json";
constexpr char kLockFile[] = "machine.lock";

SimError os_error(std::string_view what, const std::filesystem::path& path) {
  return {"simulated machine: " + std::string(what) + " " + path.string() +
          " failed: " + std::strerror(errno)};
}

// An flock on the root's lock file, held for the object's lifetime. The process's death
// releases it.
class RootLock {
 public:
  static std::expected<RootLock, SimError> take(const std::filesystem::path& root, int operation) {
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    const auto path = root / kLockFile;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(os_error("open", path));
    while (::flock(fd, operation) != 0) {
      if (errno == EINTR) continue;
      SimError error = os_error("lock", path);
      ::close(fd);
      return std::unexpected(error);
    }
    return RootLock(fd);
  }
  RootLock(RootLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  RootLock& operator=(RootLock&&) = delete;
  ~RootLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  explicit RootLock(int fd) : fd_(fd) {}
  int fd_;
};

std::expected<std::string, SimError> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error("open", path));
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      SimError error = os_error("read", path);
      ::close(fd);
      return std::unexpected(error);
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Writes a temporary file beside the state, flushes it and renames it over the state.
std::expected<void, SimError> replace_file(const std::filesystem::path& path,
                                           std::string_view text) {
  const auto temporary = path.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(os_error("create", temporary));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SimError error = os_error("write", temporary);
      ::close(fd);
      ::unlink(temporary.c_str());
      return std::unexpected(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    SimError error = os_error("flush", temporary);
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    SimError error = os_error("replace", path);
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  return {};
}

// A driver host that died without removing its monitors (killed, crashed) leaves them in the
// file; Windows drops a dead host's monitors, so every reader leaves them out and the next
// writer stores the machine without them.
void drop_monitors_of_dead_hosts(Machine& machine) {
  remove_monitors(machine, [](const Monitor& m) {
    if (m.host_pid == 0) return false;
    const auto pid = static_cast<pid_t>(m.host_pid);  // no process has an id past pid_t's range
    return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
  });
}

std::expected<Machine, SimError> load(const std::filesystem::path& root) {
  const auto path = root / kMachineFile;
  auto text = read_file(path);
  if (!text) return std::unexpected(text.error());
  auto machine = machine_from_json(*text);
  if (!machine) return std::unexpected(SimError{path.string() + ": " + machine.error()});
  drop_monitors_of_dead_hosts(*machine);
  return std::move(*machine);
}

std::expected<void, SimError> store(const std::filesystem::path& root, const Machine& machine) {
  return replace_file(root / kMachineFile, machine_to_json(machine));
}

bool has_machine(const std::filesystem::path& root) {
  std::error_code ignored;
  return std::filesystem::exists(root / kMachineFile, ignored);
}

// Called with the exclusive lock held.
std::expected<void, SimError> ensure_machine(const std::filesystem::path& root) {
  if (has_machine(root)) return {};
  return store(root, default_machine());
}

}  // namespace

std::filesystem::path sim_root() {
  if (auto root = platform::env_var("VORN_SIM_ROOT")) return *root;
  const auto base = platform::env_var("XDG_RUNTIME_DIR").value_or("/tmp");
  return std::filesystem::path(base) / ("vorn-sim-" + std::to_string(::getuid()));
}

std::expected<Machine, SimError> read_machine() {
  const auto root = sim_root();
  {
    auto lock = RootLock::take(root, LOCK_SH);
    if (!lock) return std::unexpected(lock.error());
    if (has_machine(root)) return load(root);
  }
  auto lock = RootLock::take(root, LOCK_EX);
  if (!lock) return std::unexpected(lock.error());
  if (auto made = ensure_machine(root); !made) return std::unexpected(made.error());
  return load(root);
}

std::expected<Machine, SimError> modify_machine(const MachineChange& change) {
  const auto root = sim_root();
  auto lock = RootLock::take(root, LOCK_EX);
  if (!lock) return std::unexpected(lock.error());
  if (auto made = ensure_machine(root); !made) return std::unexpected(made.error());
  auto machine = load(root);
  if (!machine) return std::unexpected(machine.error());
  if (auto changed = change(*machine); !changed) return std::unexpected(changed.error());
  if (auto stored = store(root, *machine); !stored) return std::unexpected(stored.error());
  return machine;
}

std::expected<void, SimError> reset_machine(const Machine& machine) {
  const auto root = sim_root();
  auto lock = RootLock::take(root, LOCK_EX);
  if (!lock) return std::unexpected(lock.error());
  return store(root, machine);
}

std::optional<std::uint32_t> take_call_failure(const Machine& seen, std::string_view call) {
  const std::string code_knob = "fail." + std::string(call);
  const std::string times_knob = code_knob + ".times";
  const auto code = knob(seen, code_knob);
  if (!code) return std::nullopt;
  if (!knob(seen, times_knob)) return static_cast<std::uint32_t>(*code);
  std::optional<std::uint32_t> failure;
  (void)modify_machine([&](Machine& machine) -> std::expected<void, SimError> {
    const auto current = knob(machine, code_knob);  // another process may have taken the last
    if (!current) return {};
    failure = static_cast<std::uint32_t>(*current);
    if (auto times = knob(machine, times_knob)) {
      if (*times <= 1) {
        machine.knobs.erase(code_knob);
        machine.knobs.erase(times_knob);
      } else {
        machine.knobs[times_knob] = *times - 1;
      }
    }
    return {};
  });
  return failure;
}

}  // namespace vorn::sim
