#include "sim/process_liveness.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd_posix.h"

namespace vorn::sim {
namespace {

std::optional<std::uint64_t> read_start_time(std::uint32_t process_id) {
  const std::string path = "/proc/" + std::to_string(process_id) + "/stat";
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buffer[1024];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer - 1);
  if (n <= 0) return std::nullopt;
  // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so fields count from
  // the last ')'. The start time is field 22, the 20th after the state.
  std::string_view text(buffer, static_cast<std::size_t>(n));
  const auto close_paren = text.rfind(')');
  if (close_paren == std::string_view::npos || close_paren + 2 >= text.size()) return std::nullopt;
  text.remove_prefix(close_paren + 2);
  if (text[0] == 'Z' || text[0] == 'X') return std::nullopt;
  for (int field = 0; field < 19; ++field) {
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    text.remove_prefix(space + 1);
  }
  std::uint64_t start = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), start);
  if (ec != std::errc()) return std::nullopt;
  return start;
}

// Set in the child of a fork.
std::atomic<bool> forked{false};

// The processes this one has seen running, each held by a process descriptor that becomes
// readable when it exits (a zombie included). Every read of the machine asks about its driver
// hosts and every use of the window table about its processes: asking the descriptor is one
// poll, where /proc opens, formats and closes a file.
class Watches {
 public:
  Watches() {
    ::pthread_atfork(nullptr, nullptr, [] { forked.store(true); });
  }

  std::optional<std::uint64_t> start_time(std::uint32_t process_id) {
    std::lock_guard lock(mutex_);
    // This process runs while it asks: its id and start time are read once, and again in a
    // forked child, which has an id of its own.
    if (forked.exchange(false)) own_ = {};
    if (own_.process_id == 0) {
      const auto self = static_cast<std::uint32_t>(::getpid());
      if (const std::optional<std::uint64_t> start = read_start_time(self)) own_ = {self, *start};
    }
    if (process_id == own_.process_id) return own_.start_time;
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
      if (it->process_id != process_id) continue;
      if (!exited(it->descriptor)) return it->start_time;
      watches_.erase(it);  // the id may name a later process now: /proc says
      break;
    }
    const std::optional<std::uint64_t> start = read_start_time(process_id);
    if (!start) return std::nullopt;
    // The system call itself: this C library's declaration of its wrapper lacks C linkage.
    platform::UniqueFd descriptor(
        static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process_id), 0)));
    // Still the same process once the descriptor is held: it then watches that process. Where
    // process descriptors are not allowed, every question goes to /proc.
    if (descriptor && read_start_time(process_id) == start) {
      if (watches_.size() == kMaxWatches) watches_.erase(watches_.begin());
      watches_.push_back({process_id, *start, std::move(descriptor)});
    }
    return start;
  }

 private:
  struct Watch {
    std::uint32_t process_id;
    std::uint64_t start_time;
    platform::UniqueFd descriptor;
  };
  struct Own {
    std::uint32_t process_id = 0;
    std::uint64_t start_time = 0;
  };
  static constexpr std::size_t kMaxWatches = 64;

  static bool exited(const platform::UniqueFd& descriptor) {
    pollfd ready{descriptor.get(), POLLIN, 0};
    return ::poll(&ready, 1, 0) != 0;  // a failed poll asks /proc again
  }

  std::mutex mutex_;
  Own own_;
  std::vector<Watch> watches_;
};

}  // namespace

std::optional<std::uint64_t> process_start_time(std::uint32_t process_id) {
  if (process_id == 0) return std::nullopt;
  static Watches watches;
  return watches.start_time(process_id);
}

bool process_alive(std::uint32_t process_id, std::uint64_t start_time) {
  return process_start_time(process_id) == start_time;
}

}  // namespace vorn::sim
