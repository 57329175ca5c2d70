#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/process_info.h"

namespace vorn::platform {
namespace {

// Seconds since 1970 at boot ("btime" of /proc/stat).
std::optional<std::int64_t> boot_time_s() {
  std::ifstream stat("/proc/stat");
  std::string key;
  std::int64_t value = 0;
  while (stat >> key) {
    if (key == "btime" && stat >> value) return value;
    stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

// Field 22 of /proc/<pid>/stat: the start in clock ticks after boot. The command name (field 2)
// may hold blanks and parentheses, so the fields are counted after its last ')'.
std::optional<std::int64_t> start_unix_ms(std::uint32_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int n = 3; n < 22 && fields >> field; ++n) {
  }
  std::int64_t ticks = 0;
  const auto boot = boot_time_s();
  const long per_second = sysconf(_SC_CLK_TCK);
  if (!(fields >> ticks) || !boot || per_second <= 0) return std::nullopt;
  return *boot * 1000 + ticks * 1000 / per_second;
}

// Trace lines print both ids in every record, and neither changes but in the child of a fork,
// so each is asked of the system once and forgotten in such a child (whose one thread is the
// one that forked). Without the fork handler they are asked every time.
std::atomic<std::uint32_t> process_id{0};
thread_local std::uint32_t thread_id = 0;

void forget_ids_in_child() {
  process_id.store(0, std::memory_order_relaxed);
  thread_id = 0;
}

bool ids_may_be_kept() {
  static const bool registered = pthread_atfork(nullptr, nullptr, forget_ids_in_child) == 0;
  return registered;
}

}  // namespace

std::uint32_t current_process_id() {
  std::uint32_t id = process_id.load(std::memory_order_relaxed);
  if (id != 0) return id;
  id = static_cast<std::uint32_t>(getpid());
  if (ids_may_be_kept()) process_id.store(id, std::memory_order_relaxed);
  return id;
}

std::uint32_t current_thread_id() {
  if (thread_id != 0) return thread_id;
  const auto id = static_cast<std::uint32_t>(gettid());
  if (ids_may_be_kept()) thread_id = id;
  return id;
}

std::optional<RunningProcess> running_process(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return std::nullopt;
  return RunningProcess{start_unix_ms(pid)};
}

std::expected<std::string, SystemError> executable_path() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n < 0) return std::unexpected(SystemError::last_os());
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace vorn::platform
