#pragma once

// The simulated input system (input.cpp): low-level mouse and keyboard hook chains, physical
// and injected input passing them, raw mouse input, and the key state. Hooks belong to the
// process that installs them and run on their installing thread while it retrieves or waits
// for messages, the most recent first; a hook that returns non-zero ends the event. An event
// that passes moves the cursor (held inside the clip) and sends a button to the window under
// the cursor. Physical mouse data also goes as WM_INPUT to the window registered for raw
// input, whatever the hooks do with the event. A key event also runs the keyboard hooks of the
// root's other processes, after the raising process's own.

#include <cstdint>
#include <expected>
#include <optional>

#include "platform/system_error.h"
#include "sim/windows.h"

namespace vorn::sim {

namespace win32 {
constexpr std::uint32_t kWmInput = 0x00FF, kWmMouseMove = 0x0200, kWmLButtonDown = 0x0201,
                        kWmLButtonUp = 0x0202, kWmRButtonDown = 0x0204, kWmRButtonUp = 0x0205,
                        kWmMButtonDown = 0x0207, kWmMButtonUp = 0x0208, kWmMouseWheel = 0x020A,
                        kWmXButtonDown = 0x020B, kWmXButtonUp = 0x020C, kWmMouseHWheel = 0x020E;
constexpr std::uint32_t kLlmhfInjected = 0x1, kLlkhfInjected = 0x10, kLlkhfUp = 0x80;
constexpr std::uint32_t kMouseEventMove = 0x0001, kMouseEventLeftDown = 0x0002,
                        kMouseEventLeftUp = 0x0004, kMouseEventRightDown = 0x0008,
                        kMouseEventRightUp = 0x0010, kMouseEventMiddleDown = 0x0020,
                        kMouseEventMiddleUp = 0x0040, kMouseEventXDown = 0x0080,
                        kMouseEventXUp = 0x0100, kMouseEventWheel = 0x0800,
                        kMouseEventHWheel = 0x1000, kMouseEventVirtualDesk = 0x4000,
                        kMouseEventAbsolute = 0x8000;
constexpr std::uint32_t kRidevRemove = 0x1, kRidevInputSink = 0x100;
constexpr std::uint32_t kRimTypeMouse = 0;
constexpr std::uint16_t kMouseMoveAbsolute = 0x1;
constexpr std::uint32_t kVkLButton = 0x01, kVkRButton = 0x02, kVkMButton = 0x04, kVkXButton1 = 0x05,
                        kVkXButton2 = 0x06, kVkShift = 0x10, kVkSnapshot = 0x2C, kVkLWin = 0x5B,
                        kVkRWin = 0x5C, kVkLShift = 0xA0, kVkRShift = 0xA1;
}  // namespace win32

// MSLLHOOKSTRUCT and KBDLLHOOKSTRUCT.
struct MouseHookData {
  std::int32_t x = 0, y = 0;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;
};
struct KeyboardHookData {
  std::uint32_t vk_code = 0;
  std::uint32_t scan_code = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;
};
using MouseHookProc = std::int64_t (*)(int code, std::uint64_t message, const MouseHookData&);
using KeyboardHookProc = std::int64_t (*)(int code, std::uint64_t message, const KeyboardHookData&);

// SetWindowsHookExW(WH_MOUSE_LL / WH_KEYBOARD_LL, procedure, module, 0) on the calling thread.
// Knobs "fail.SetWindowsHookExW(mouse)" and "fail.SetWindowsHookExW(keyboard)".
std::expected<HookHandle, platform::SystemError> set_mouse_hook(MouseHookProc procedure);
std::expected<HookHandle, platform::SystemError> set_keyboard_hook(KeyboardHookProc procedure);
// UnhookWindowsHookEx; ERROR_INVALID_HOOK_HANDLE for a hook that is not installed.
std::expected<void, platform::SystemError> unhook_windows_hook(HookHandle hook);
// How many low-level hooks of the process are installed.
std::size_t low_level_hook_count();

enum class MouseButton : std::uint8_t { kLeft, kRight, kMiddle, kX1, kX2 };

// One mouse event as a device or SendInput gives it.
struct MouseInputData {
  std::int32_t dx = 0, dy = 0;  // relative, or 0..65535 over the virtual desk when absolute
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;  // MOUSEEVENTF_*
  std::uint64_t extra_info = 0;
};

// An absolute move over the virtual desk to desktop pixel (x, y), as a pen or a program
// encodes it.
MouseInputData absolute_move_to(std::int32_t x, std::int32_t y);

// Physical input from the user's devices; each returns when every hook has seen it.
void physical_mouse(const MouseInputData& input);
void physical_mouse_button(MouseButton button, bool down);
// Raw absolute data from a pen or touch screen, at desktop pixel (x, y).
void physical_mouse_absolute(std::int32_t x, std::int32_t y);
void physical_key(std::uint32_t vk_code, bool down);

// SendInput with one mouse INPUT; knob "input.uipi_reject" (non-zero) refuses it with
// ERROR_ACCESS_DENIED. The absolute coordinates come back to pixels as Windows decodes them.
std::expected<void, platform::SystemError> send_mouse_input(const MouseInputData& input);
// The flags of the next injected button event, for `vorn_simctl inject`.
std::uint32_t button_flags(MouseButton button, bool down);
std::uint32_t button_data(MouseButton button);

// RegisterRawInputDevices for the mouse: the process's one registration, the last call wins.
std::expected<void, platform::SystemError> register_raw_mouse(Hwnd target, std::uint32_t flags);
// The window raw mouse input goes to, 0 when none.
Hwnd raw_mouse_target();

struct RawMouseData {
  std::uint32_t type = 0;
  std::uint16_t flags = 0;
  std::uint16_t button_flags = 0;
  std::int32_t last_x = 0, last_y = 0;
};
// GetRawInputData(RID_INPUT) for a WM_INPUT's lparam: 48, or 0xFFFFFFFF for another value.
std::uint32_t get_raw_input_data(std::int64_t raw_input, RawMouseData& data);

// GetAsyncKeyState: bit 15 while the key or button is down.
std::int16_t get_async_key_state(std::uint32_t vk_code);
// The 32-bit tick that stamps input (GetTickCount's low half).
std::uint32_t input_tick();

}  // namespace vorn::sim
