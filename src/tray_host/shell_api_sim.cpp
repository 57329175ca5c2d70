/*
 * Implements the shell calls on top of the simulated shell. The simulation names windows by string
 * address, while callers hold numeric Window values, so a mutex-guarded table shared by the window
 * functions translates between them. Processes are represented by their id alone.
 */
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "sim/shell_windows.h"
#include "tray_host/shell_api.h"

namespace vorn::tray_host::shell {

using platform::SystemError;

struct Process {
  std::uint32_t id;
};

void ProcessCloser::operator()(Process* process) const noexcept { delete process; }

namespace {

// Window values index the addresses this process has found, as an HWND names a window.
std::mutex windows_mutex;
// Only ever appended to, so a value handed out keeps naming the same address.
std::vector<std::string> window_addresses;

// Values are index plus one: the first address found is Window{1}, stored at index 0. 0 or a value
// past the table gives an empty string. Returns a copy, since a later append may move the
// elements.
std::string address_of(Window window) {
  std::lock_guard lock(windows_mutex);
  if (window.value == 0 || window.value > window_addresses.size()) return {};
  return window_addresses[window.value - 1];
}

}  // namespace

std::optional<Window> find_window(std::string_view class_name) {
  auto address = sim::find_window(class_name);
  if (!address) return std::nullopt;
  std::lock_guard lock(windows_mutex);
  for (std::size_t i = 0; i < window_addresses.size(); ++i)
    if (window_addresses[i] == *address) return Window{i + 1};
  window_addresses.push_back(*address);
  return Window{window_addresses.size()};
}

std::uint32_t window_process_id(Window window) {
  return sim::window_owner_process(address_of(window));
}

std::expected<ProcessPtr, SystemError> open_process_for_query(std::uint32_t id) {
  if (auto opened = sim::open_process(id); !opened) return std::unexpected(opened.error());
  return ProcessPtr(new Process{id});
}

ProcessPtr current_process() {
  return ProcessPtr(new Process{static_cast<std::uint32_t>(getpid())});
}

std::expected<std::uint32_t, TokenElevationFailure> token_elevation(Process& process) {
  auto elevated = sim::process_elevated(process.id);
  // The simulation has a single failure here, reported as a failed open, so process_is_elevated
  // words it as "Could not inspect".
  if (!elevated) return std::unexpected(TokenElevationFailure{true, elevated.error()});
  return *elevated ? 1u : 0u;
}

std::expected<std::uint32_t, SystemError> register_window_message(std::string_view name) {
  return sim::register_window_message(name);
}

std::expected<void, SystemError> post_message(Window window, std::uint32_t message) {
  return sim::post_message(address_of(window), sim::WindowMessage{message, 0, 0});
}

}  // namespace vorn::tray_host::shell
