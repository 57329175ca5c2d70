/*
 * Stands in for the system's input calls so that guard code can run without real hooks, timers or
 * devices. Calls that act on the system leave a record in public vectors, and calls that ask for
 * something answer from fields a test sets beforehand. A failure field stays in force until the
 * test clears it. Whether a failed call is still recorded differs between methods, so check the
 * order of lines before asserting on a record.
 */
#pragma once

#include <array>
#include <optional>
#include <set>
#include <vector>

#include "input/input_api.h"

namespace vorn::input::testing_fakes {

// The input calls over plain fields: what was sent, posted and registered, and failures to
// give. The random bytes make the token 0x564F524E'04030201.
class FakeInputApi final : public InputApi {
 public:
  // Leaves out the wparam, which post_message ignores, so a test cannot check it here.
  struct Post {
    WindowHandle window;
    std::uint32_t message;
    std::int64_t lparam;
    friend bool operator==(const Post&, const Post&) = default;
  };
  // Holds the hooks still installed, not a history: unhook takes its handle out again.
  std::vector<HookHandle> hooks;
  std::vector<MouseInput> sent;
  std::vector<Post> posts;
  std::vector<std::pair<WindowHandle, std::uint32_t>> registrations;
  struct Timer {
    WindowHandle window;
    std::uint64_t id;
    std::uint32_t elapse_ms;
    friend bool operator==(const Timer&, const Timer&) = default;
  };
  // Lists the timers that were set successfully. Killing one adds to killed_timers and does not
  // remove it here.
  std::vector<Timer> timers;
  std::vector<std::pair<WindowHandle, std::uint64_t>> killed_timers;
  std::set<std::uint32_t> keys_down;
  WindowHandle window_under_cursor = 0;
  std::uint32_t message_time = 0;
  std::optional<std::uint32_t> fail_set_timer;
  std::optional<std::uint32_t> fail_register;
  std::optional<std::uint32_t> fail_send;
  std::optional<std::int32_t> fail_random;  // the NTSTATUS gen_random gives
  // Returned by every raw read unchanged, so a test sets it anew for each event.
  RawMouseRead raw{48, kRimTypeMouse, 0, 0, 0, 0};
  std::array<std::uint8_t, 8> random{1, 2, 3, 4, 5, 6, 7, 8};

  // Handles count up from 0x500, so they are distinct and never 0. The kind of hook is not
  // recorded.
  std::expected<HookHandle, platform::SystemError> set_hook(HookKind, std::uintptr_t) override {
    hooks.push_back(next_hook_++);
    return hooks.back();
  }
  // An unknown or already removed handle erases nothing and still succeeds.
  std::expected<void, platform::SystemError> unhook(HookHandle hook) override {
    std::erase(hooks, hook);
    return {};
  }
  std::expected<void, platform::SystemError> send_input(const MouseInput& input) override {
    // Fails before recording, so sent holds only input that was accepted.
    if (fail_send) return std::unexpected(platform::SystemError::win32(*fail_send));
    sent.push_back(input);
    return {};
  }
  std::expected<void, platform::SystemError> register_raw_mouse(WindowHandle target,
                                                                std::uint32_t flags) override {
    // Recorded before the failure check, so a refused registration shows up as an attempt.
    registrations.emplace_back(target, flags);
    if (fail_register) return std::unexpected(platform::SystemError::win32(*fail_register));
    return {};
  }
  RawMouseRead get_raw_input_data(std::int64_t) override { return raw; }
  std::uint32_t get_message_time() override { return message_time; }
  std::expected<void, platform::SystemError> post_message(WindowHandle window,
                                                          std::uint32_t message, std::uint64_t,
                                                          std::int64_t lparam) override {
    posts.push_back({window, message, lparam});
    return {};
  }
  std::int16_t get_async_key_state(std::uint32_t vk_code) override {
    // The high bit means the key is down now, which makes the result negative as a 16-bit value.
    // The low bit is never set.
    return keys_down.contains(vk_code) ? static_cast<std::int16_t>(0x8000) : 0;
  }
  std::expected<void, platform::SystemError> set_timer(WindowHandle window, std::uint64_t id,
                                                       std::uint32_t elapse_ms) override {
    if (fail_set_timer) return std::unexpected(platform::SystemError::win32(*fail_set_timer));
    timers.push_back({window, id, elapse_ms});
    return {};
  }
  std::expected<void, platform::SystemError> kill_timer(WindowHandle window,
                                                        std::uint64_t id) override {
    killed_timers.emplace_back(window, id);
    return {};
  }
  WindowHandle window_from_point(Point) override { return window_under_cursor; }
  // Treats every window as its own root.
  WindowHandle get_root_ancestor(WindowHandle window) override { return window; }
  std::expected<std::array<std::uint8_t, 8>, std::int32_t> gen_random() override {
    if (fail_random) return std::unexpected(*fail_random);
    return random;
  }

 private:
  HookHandle next_hook_ = 0x500;
};

}  // namespace vorn::input::testing_fakes
