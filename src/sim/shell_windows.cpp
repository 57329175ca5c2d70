/*
 * Gives the shell calls a string-addressed view of the window system: a handle travels as text and
 * is turned back into a number before each use. A ShellWindow owns one popup window, whose
 * messages are taken straight from the queue by get_message. The free functions find, query and
 * post to windows by that text, and process_elevated reads another process's environment from
 * /proc.
 */
#include "sim/shell_windows.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <utility>

#include "platform/environment.h"
#include "sim/internal/window_table.h"

namespace vorn::sim {
namespace {

using platform::SystemError;

constexpr std::uint32_t kErrorAccessDenied = 5;

}  // namespace

std::expected<ShellWindow, SystemError> ShellWindow::create(std::string_view class_name) {
  // The owner reads the messages without dispatching them, so the class has no procedure.
  if (auto registered = register_class(class_name, nullptr);
      !registered && registered.error().code() != win32::kErrorClassAlreadyExists)
    return std::unexpected(registered.error());
  auto window =
      create_window({.class_name = std::string(class_name), .title = "", .style = win32::kWsPopup});
  if (!window) return std::unexpected(window.error());
  return ShellWindow(*window);
}

// The source is left with window 0, so its destructor does nothing and the window is destroyed
// once.
ShellWindow::ShellWindow(ShellWindow&& other) noexcept
    : window_(std::exchange(other.window_, 0)), address_(std::move(other.address_)) {}

// Works from a thread other than the one that created the window, which destroy_window would
// refuse.
ShellWindow::~ShellWindow() {
  if (window_ != 0) internal::destroy_window_of_process(window_);
}

std::expected<WindowMessage, SystemError> ShellWindow::get_message() {
  const Msg message = internal::wait_posted_message(window_);
  return WindowMessage{message.message, message.wparam, message.lparam};
}

std::optional<std::string> find_window(std::string_view class_name) {
  const Hwnd window = find_top_level_window(class_name);
  if (window == 0) return std::nullopt;
  return handle_text(window);
}

std::uint32_t window_owner_process(const std::string& address) {
  const auto window = handle_from_text(address);
  if (!window) return 0;
  const auto owner = get_window_thread_process_id(*window);
  return owner ? owner->process_id : 0;
}

std::expected<void, SystemError> post_message(const std::string& address,
                                              const WindowMessage& message) {
  const auto window = handle_from_text(address);
  if (!window) return std::unexpected(SystemError::win32(win32::kErrorInvalidWindowHandle));
  return post_message(*window, message.message, message.wparam, message.lparam);
}

std::uint32_t register_window_message(std::string_view name) {
  // FNV-1a folded into the 16 K ids Windows hands out for registered names.
  std::uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // The remainder keeps the low 14 bits: a hash ending in 0x9DC5 leaves 0x1DC5, which gives the id
  // 0xDDC5.
  return 0xC000u + hash % 0x4000u;
}

std::expected<bool, SystemError> process_elevated(std::uint32_t process_id) {
  if (process_id == static_cast<std::uint32_t>(getpid()))
    return platform::env_var("VORN_SIM_ELEVATED") == "1";
  // Asked first, so that a process that does not exist is told apart from one whose environment
  // cannot be opened.
  if (auto opened = open_process(process_id); !opened) return std::unexpected(opened.error());
  std::ifstream environ_file("/proc/" + std::to_string(process_id) + "/environ", std::ios::binary);
  if (!environ_file) return std::unexpected(SystemError::win32(kErrorAccessDenied));
  const std::string environment{std::istreambuf_iterator<char>(environ_file), {}};
  std::string_view rest = environment;
  while (!rest.empty()) {
    // Entries are separated by zero bytes, and the whole entry is compared, so a longer value that
    // starts with 1 does not match.
    const auto end = rest.find('\0');
    if (rest.substr(0, end) == "VORN_SIM_ELEVATED=1") return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace vorn::sim
