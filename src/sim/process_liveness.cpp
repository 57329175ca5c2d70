#include "sim/process_liveness.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

#include "platform/unique_fd_posix.h"

namespace vorn::sim {

std::optional<std::uint64_t> process_start_time(std::uint32_t process_id) {
  if (process_id == 0) return std::nullopt;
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

bool process_alive(std::uint32_t process_id, std::uint64_t start_time) {
  return process_start_time(process_id) == start_time;
}

}  // namespace vorn::sim
