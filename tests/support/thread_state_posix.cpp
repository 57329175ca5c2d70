#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

#include "support/eventually.h"
#include "support/thread_state.h"

namespace vorn::test {
namespace {

// /proc/self/task/<id>/syscall names the call a blocked thread is in ("running" otherwise),
// and the state letter in its stat file is S or D while it sleeps.
bool asleep_in_system_call(std::uint64_t id) {
  const std::string task = "/proc/self/task/" + std::to_string(id);
  std::ifstream syscall(task + "/syscall");
  std::string call;
  if (!(syscall >> call) || call.empty() || !std::isdigit(static_cast<unsigned char>(call.front())))
    return false;
  std::ifstream stat(task + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name in parentheses may hold spaces; the state follows its closing one.
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state == 'S' || state == 'D';
}

}  // namespace

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(syscall(SYS_gettid)); }

bool eventually_asleep(std::uint64_t id, std::chrono::milliseconds bound) {
  return eventually([&] { return asleep_in_system_call(id); }, bound);
}

}  // namespace vorn::test
