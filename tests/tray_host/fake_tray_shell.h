/*
 * Answers the tray host's shell calls from memory, with fixed handles and with success unless a
 * knob is set. Most calls append a short text to `calls`, so a test can compare a whole sequence
 * of steps with one list. Registering a window message and asking for the icon's rectangle leave
 * no trace there, and posted messages go to `posts` instead. Nothing is delivered: a test that
 * wants a timer tick or a posted message handled has to send it to the host itself.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/utf.h"
#include "tray_host/tray_shell.h"

namespace vorn::tray_host::testing {

// The shell calls as a record of what was asked, with a knob for each failure the host handles.
class FakeTrayShell final : public TrayShell {
 public:
  struct Post {
    NativeHandle window;
    std::uint32_t message;
    // Lets a test compare entries of `posts` as whole values.
    friend bool operator==(const Post&, const Post&) = default;
  };

  // Knobs.
  bool add_fails = false;
  bool set_version_fails = false;
  bool modify_fails = false;
  bool set_timer_fails = false;
  bool allow_fails = false;
  bool menu_fails = false;
  std::optional<ScreenRect> icon_rect;
  // Returned as it is by track_popup_menu; with 0 the host acts as if nothing was chosen.
  std::uint32_t menu_choice = 0;

  // Record.
  std::vector<std::string> calls;
  // Holds accepted timers only, while `calls` also shows the refused ones.
  std::vector<std::uint32_t> timer_delays;
  std::vector<Post> posts;
  std::optional<ScreenPoint> menu_point;
  std::u16string last_tip;
  // The record last attached, from which tests reach the running host; null before the attach and
  // after the detach.
  void* user_data = nullptr;
  // The three handles differ and are not zero, as zero means "no window" to the host.
  NativeHandle window = 0x100;
  NativeHandle icon = 0x200;
  NativeHandle menu = 0x300;

  std::expected<void, platform::SystemError> register_host_class() override {
    calls.push_back("register-class");
    return {};
  }
  std::expected<std::uint32_t, platform::SystemError> register_window_message(
      std::string_view) override {
    // The name is ignored, so separate fakes agree on the number.
    return 0xC123;
  }
  std::expected<NativeHandle, platform::SystemError> create_host_window() override {
    calls.push_back("create-window");
    return window;
  }
  std::expected<void, platform::SystemError> allow_message(NativeHandle,
                                                           std::uint32_t message) override {
    calls.push_back("allow " + std::to_string(message));
    // The call is already recorded here, so a refused call still shows in `calls`.
    if (allow_fails) return std::unexpected(platform::SystemError::win32(5));
    return {};
  }
  std::expected<NativeHandle, std::string> create_icon(const IconPixels& pixels) override {
    calls.push_back("create-icon " + std::to_string(pixels.width) + "x" +
                    std::to_string(pixels.height));
    return icon;
  }
  std::expected<NativeHandle, platform::SystemError> create_menu() override {
    calls.push_back("create-menu");
    if (menu_fails) return std::unexpected(platform::SystemError::win32(8));
    return menu;
  }
  void set_user_data(NativeHandle, void* record) override {
    calls.push_back(record != nullptr ? "attach" : "detach");
    user_data = record;
  }
  void destroy_menu(NativeHandle) override { calls.push_back("destroy-menu"); }
  void destroy_window(NativeHandle) override { calls.push_back("destroy-window"); }
  void destroy_icon(NativeHandle) override { calls.push_back("destroy-icon"); }

  bool notify_icon(NotifyCommand command, const NotifyIcon& data) override {
    // Indexed by the value of the command, so the order must match NotifyCommand.
    static constexpr const char* kNames[] = {"add", "modify", "delete", "set-focus", "set-version"};
    calls.push_back(std::string("notify ") + kNames[static_cast<int>(command)]);
    // Kept before the knobs are looked at, so the tip of a refused add or modify is recorded too.
    if (command == NotifyCommand::Add || command == NotifyCommand::Modify) last_tip = data.tip;
    if (command == NotifyCommand::Add) return !add_fails;
    if (command == NotifyCommand::SetVersion) return !set_version_fails;
    if (command == NotifyCommand::Modify) return !modify_fails;
    // Delete and set-focus have no knob and succeed.
    return true;
  }
  std::optional<ScreenRect> notify_icon_rect(NativeHandle, std::uint32_t) override {
    return icon_rect;
  }
  bool set_timer(NativeHandle, std::uintptr_t, std::uint32_t delay_ms) override {
    calls.push_back("set-timer " + std::to_string(delay_ms));
    if (set_timer_fails) return false;
    timer_delays.push_back(delay_ms);
    return true;
  }
  bool kill_timer(NativeHandle, std::uintptr_t) override {
    calls.push_back("kill-timer");
    return true;
  }
  void set_foreground_window(NativeHandle) override { calls.push_back("foreground"); }
  std::uint32_t track_popup_menu(NativeHandle, ScreenPoint point, NativeHandle) override {
    calls.push_back("track-menu");
    menu_point = point;
    return menu_choice;
  }
  bool post_message(NativeHandle to, std::uint32_t message, std::uintptr_t,
                    std::intptr_t) override {
    // The two message parameters are dropped; a test can check only the target and the message.
    posts.push_back({to, message});
    return true;
  }
};

}  // namespace vorn::tray_host::testing
