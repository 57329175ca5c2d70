#pragma once

// The input, timer and window calls of user32 and bcrypt that the guard makes, one member per call:
// input_api_win.cpp over Windows, input_api_sim.cpp over the simulated machine. The hooks
// are installed with a fixed procedure that hands each event to input::mouse_hook or
// input::keyboard_hook and passes it on (CallNextHookEx) unless they drop it.

#include <array>
#include <cstdint>
#include <expected>

#include "input/boundary.h"
#include "platform/system_error.h"

namespace vorn::input {

using HookHandle = std::uintptr_t;
enum class HookKind : std::uint8_t { kMouse, kKeyboard };  // WH_MOUSE_LL, WH_KEYBOARD_LL

constexpr std::uint32_t kLlmhfInjected = 0x1;
constexpr std::uint32_t kRideVRemove = 0x1, kRideVInputSink = 0x100;
constexpr std::uint32_t kRimTypeMouse = 0;
constexpr std::uint16_t kMouseMoveAbsolute = 0x1;

// MSLLHOOKSTRUCT.
struct MouseHookEvent {
  Point point;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;
};

// KBDLLHOOKSTRUCT.
struct KeyboardHookEvent {
  std::uint32_t vk_code = 0;
  std::uint32_t scan_code = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;
};

// One MOUSEINPUT, sent alone with time 0.
struct MouseInput {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;
  std::uint64_t extra_info = 0;
  friend bool operator==(const MouseInput&, const MouseInput&) = default;
};

// What GetRawInputData gave for one WM_INPUT: the value it returned, and from the header and
// RAWMOUSE the fields the guard reads.
struct RawMouseRead {
  std::uint32_t returned = 0;
  std::uint32_t type = 0;
  std::uint16_t flags = 0;
  std::uint16_t button_flags = 0;
  std::int32_t last_x = 0;
  std::int32_t last_y = 0;
};

class InputApi {
 public:
  virtual ~InputApi() = default;
  // SetWindowsHookExW for all threads of the desktop.
  virtual std::expected<HookHandle, platform::SystemError> set_hook(HookKind kind,
                                                                    std::uintptr_t module) = 0;
  virtual std::expected<void, platform::SystemError> unhook(HookHandle hook) = 0;
  // SendInput with one INPUT; its error when it did not return 1.
  virtual std::expected<void, platform::SystemError> send_input(const MouseInput& input) = 0;
  // RegisterRawInputDevices with the mouse (usage page 1, usage 2).
  virtual std::expected<void, platform::SystemError> register_raw_mouse(WindowHandle target,
                                                                        std::uint32_t flags) = 0;
  // GetRawInputData(RID_INPUT) into a zeroed 48-byte buffer with header size 24.
  virtual RawMouseRead get_raw_input_data(std::int64_t raw_input) = 0;
  virtual std::uint32_t get_message_time() = 0;
  virtual std::expected<void, platform::SystemError> post_message(WindowHandle window,
                                                                  std::uint32_t message,
                                                                  std::uint64_t wparam,
                                                                  std::int64_t lparam) = 0;
  // GetAsyncKeyState: bit 15 set while the key or button is down.
  virtual std::int16_t get_async_key_state(std::uint32_t vk_code) = 0;
  // SetTimer without a timer procedure, and KillTimer.
  virtual std::expected<void, platform::SystemError> set_timer(WindowHandle window,
                                                               std::uint64_t id,
                                                               std::uint32_t elapse_ms) = 0;
  virtual std::expected<void, platform::SystemError> kill_timer(WindowHandle window,
                                                                std::uint64_t id) = 0;
  // WindowFromPoint, and GetAncestor(GA_ROOT).
  virtual WindowHandle window_from_point(Point point) = 0;
  virtual WindowHandle get_root_ancestor(WindowHandle window) = 0;
  // BCryptGenRandom with the system's preferred generator: 8 bytes, or the NTSTATUS.
  virtual std::expected<std::array<std::uint8_t, 8>, std::int32_t> gen_random() = 0;
};

InputApi& system_input_api();

}  // namespace vorn::input
