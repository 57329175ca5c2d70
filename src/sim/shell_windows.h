#pragma once

// Top-level windows of the simulated shell, as the tray host's shell calls use them: windows
// of the root's window table (sim/windows.h) found by class and posted to by their handle's
// text, and the elevation of the machine's processes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"
#include "sim/windows.h"

namespace vorn::sim {

struct WindowMessage {
  std::uint32_t message;
  std::uint64_t wparam;
  std::int64_t lparam;
};

// A top-level window owned by this process, which any of its threads may read and drop. It
// leaves the table with its owner.
class ShellWindow {
 public:
  static std::expected<ShellWindow, platform::SystemError> create(std::string_view class_name);
  ShellWindow(ShellWindow&& other) noexcept;
  ShellWindow& operator=(ShellWindow&&) = delete;
  ~ShellWindow();

  // Waits for the next message posted to the window.
  std::expected<WindowMessage, platform::SystemError> get_message();
  const std::string& address() const { return address_; }

 private:
  explicit ShellWindow(Hwnd window) : window_(window), address_(handle_text(window)) {}
  Hwnd window_;
  std::string address_;
};

// The address of a live top-level window of the class, or none.
std::optional<std::string> find_window(std::string_view class_name);
// The process id that owns the window at `address`; 0 when the address names no window.
std::uint32_t window_owner_process(const std::string& address);
// ERROR_INVALID_WINDOW_HANDLE when no live window is at `address`.
std::expected<void, platform::SystemError> post_message(const std::string& address,
                                                        const WindowMessage& message);
// The message id of a registered name: the same in every process, in Windows' range
// 0xC000-0xFFFF.
std::uint32_t register_window_message(std::string_view name);

// Whether the process runs elevated: VORN_SIM_ELEVATED is "1" in its environment (the one it
// started with, for other processes). ERROR_INVALID_PARAMETER for a process that does not
// exist, ERROR_ACCESS_DENIED when its environment cannot be read.
std::expected<bool, platform::SystemError> process_elevated(std::uint32_t process_id);

}  // namespace vorn::sim
