#include "sim/shell_windows.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/environment.h"
#include "platform/session_dir_posix.h"

namespace vorn::sim {
namespace {

using platform::SystemError;

constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;

std::expected<std::string, SystemError> window_folder() {
  auto dir = platform::session_object_dir();
  if (!dir) return std::unexpected(dir.error());
  const std::string folder = *dir + "/windows";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(SystemError::last_os());
  return folder;
}

bool fill_address(sockaddr_un& address, const std::string& path) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Sends one message; false when nobody holds a window at `path`.
bool send_to(const std::string& path, const void* data, std::size_t size) {
  sockaddr_un address;
  if (!fill_address(address, path)) return false;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const ssize_t sent = sendto(fd, data, size, MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
  close(fd);
  return sent == static_cast<ssize_t>(size);
}

bool is_live(const std::string& path) {
  sockaddr_un address;
  if (!fill_address(address, path)) return false;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool live = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return live;
}

// "<class>.<pid>.<serial>": the owner's process id, or 0.
std::uint32_t owner_from_name(std::string_view name) {
  const auto last = name.rfind('.');
  if (last == std::string_view::npos || last == 0) return 0;
  const auto first = name.rfind('.', last - 1);
  if (first == std::string_view::npos) return 0;
  std::uint32_t pid = 0;
  const auto digits = name.substr(first + 1, last - first - 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return pid;
}

}  // namespace

std::expected<ShellWindow, SystemError> ShellWindow::create(std::string_view class_name) {
  static std::atomic<unsigned> serial{0};
  auto folder = window_folder();
  if (!folder) return std::unexpected(folder.error());
  const std::string path = *folder + "/" + platform::session_object_file_name(class_name) + "." +
                           std::to_string(getpid()) + "." + std::to_string(serial++);
  sockaddr_un address;
  if (!fill_address(address, path)) return std::unexpected(SystemError::os(ENAMETOOLONG));
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(SystemError::last_os());
  unlink(path.c_str());  // left by an earlier process that had this id
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const SystemError error = SystemError::last_os();
    close(fd);
    return std::unexpected(error);
  }
  return ShellWindow(fd, path);
}

ShellWindow::ShellWindow(ShellWindow&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ShellWindow::~ShellWindow() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
}

std::expected<WindowMessage, SystemError> ShellWindow::get_message() {
  WindowMessage message{};
  for (;;) {
    const ssize_t received = recv(fd_, &message, sizeof message, 0);
    if (received == static_cast<ssize_t>(sizeof message)) return message;
    if (received < 0 && errno != EINTR) return std::unexpected(SystemError::last_os());
  }
}

std::optional<std::string> find_window(std::string_view class_name) {
  auto folder = window_folder();
  if (!folder) return std::nullopt;
  const std::string prefix = platform::session_object_file_name(class_name) + ".";
  DIR* dir = opendir(folder->c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || owner_from_name(name) == 0) continue;
    const std::string path = *folder + "/" + std::string(name);
    if (is_live(path)) {
      found = path;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::uint32_t window_owner_process(const std::string& address) {
  if (!is_live(address)) return 0;
  return owner_from_name(address.substr(address.rfind('/') + 1));
}

std::expected<void, SystemError> post_message(const std::string& address,
                                              const WindowMessage& message) {
  if (!send_to(address, &message, sizeof message))
    return std::unexpected(SystemError::win32(kErrorInvalidWindowHandle));
  return {};
}

std::uint32_t register_window_message(std::string_view name) {
  // FNV-1a folded into the 16 K ids Windows hands out for registered names.
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return 0xC000u + hash % 0x4000u;
}

std::expected<void, SystemError> open_process(std::uint32_t process_id) {
  if (process_id == 0 || (kill(static_cast<pid_t>(process_id), 0) != 0 && errno == ESRCH))
    return std::unexpected(SystemError::win32(kErrorInvalidParameter));
  return {};
}

std::expected<bool, SystemError> process_elevated(std::uint32_t process_id) {
  if (process_id == static_cast<std::uint32_t>(getpid()))
    return platform::env_var("VORN_SIM_ELEVATED") == "1";
  if (auto opened = open_process(process_id); !opened) return std::unexpected(opened.error());
  std::ifstream environ_file("/proc/" + std::to_string(process_id) + "/environ", std::ios::binary);
  if (!environ_file) return std::unexpected(SystemError::win32(kErrorAccessDenied));
  const std::string environment{std::istreambuf_iterator<char>(environ_file), {}};
  std::string_view rest = environment;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    if (rest.substr(0, end) == "VORN_SIM_ELEVATED=1") return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace vorn::sim
