/*
 * Carries the guard's input, timer and window calls to user32 and bcrypt and brings low-level hook
 * events back. Each member converts the guard's plain integers to Windows types, makes one call
 * and turns that call's own failure value into an error. In the other direction Windows calls the
 * two procedures, which copy the event, ask the guard's hook and either swallow the event or pass
 * it along the chain. The object itself holds no state; hook handles stay with the caller, who
 * must give them back to unhook.
 */
#include <windows.h>
// After windows.h.
#include <bcrypt.h>

#include "input/input_api.h"
#include "input/input_guard.h"

namespace vorn::input {
namespace {

using platform::SystemError;

// Windows runs this on the thread that installed the hook, which must therefore keep pumping
// messages. Input waits until it returns, so the work behind mouse_hook has to stay short.
LRESULT CALLBACK mouse_procedure(int code, WPARAM wparam, LPARAM lparam) {
  // A negative code must go to the next hook unprocessed.
  if (code >= 0) {
    // The structure belongs to Windows and is valid only during this call, hence the copy into an
    // event.
    const auto* data = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    const MouseHookEvent event{{data->pt.x, data->pt.y},
                               static_cast<std::uint32_t>(data->mouseData),
                               static_cast<std::uint32_t>(data->flags),
                               static_cast<std::uint32_t>(data->time),
                               static_cast<std::uint64_t>(data->dwExtraInfo)};
    // A nonzero result without CallNextHookEx keeps the event from the other hooks and from the
    // target window.
    if (mouse_hook(code, static_cast<std::uint32_t>(wparam), event) == HookAction::kDrop) return 1;
  }
  // Windows ignores the first argument, so the hook's own handle is not needed here.
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// Follows the same rules as the mouse procedure; wparam is the key message, such as WM_KEYDOWN.
LRESULT CALLBACK keyboard_procedure(int code, WPARAM wparam, LPARAM lparam) {
  if (code >= 0) {
    const auto* data = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    const KeyboardHookEvent event{
        static_cast<std::uint32_t>(data->vkCode), static_cast<std::uint32_t>(data->scanCode),
        static_cast<std::uint32_t>(data->flags), static_cast<std::uint32_t>(data->time),
        static_cast<std::uint64_t>(data->dwExtraInfo)};
    if (keyboard_hook(code, static_cast<std::uint32_t>(wparam), event) == HookAction::kDrop)
      return 1;
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

static_assert(sizeof(INPUT) == 40, "one INPUT is 40 bytes on x64");
// get_raw_input_data relies on these sizes for its buffer and its completeness test.
static_assert(sizeof(RAWINPUTHEADER) == 24 && sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE) == 48);

class WinInputApi final : public InputApi {
 public:
  std::expected<HookHandle, SystemError> set_hook(HookKind kind, std::uintptr_t module) override {
    const bool mouse = kind == HookKind::kMouse;
    HHOOK hook = ::SetWindowsHookExW(mouse ? WH_MOUSE_LL : WH_KEYBOARD_LL,
                                     mouse ? mouse_procedure : keyboard_procedure,
                                     reinterpret_cast<HINSTANCE>(module), 0);
    // The error is fetched right after the failed call, before another call can overwrite the
    // thread's last error. The members below keep the same order.
    if (hook == nullptr) return std::unexpected(SystemError::last_win32());
    return reinterpret_cast<HookHandle>(hook);
  }
  std::expected<void, SystemError> unhook(HookHandle hook) override {
    if (!::UnhookWindowsHookEx(reinterpret_cast<HHOOK>(hook)))
      return std::unexpected(SystemError::last_win32());
    return {};
  }
  std::expected<void, SystemError> send_input(const MouseInput& input) override {
    INPUT event{};
    event.type = INPUT_MOUSE;
    event.mi.dx = input.dx;
    event.mi.dy = input.dy;
    event.mi.mouseData = input.mouse_data;
    event.mi.dwFlags = input.flags;
    // With time 0 the system stamps the event itself.
    event.mi.time = 0;
    event.mi.dwExtraInfo = static_cast<ULONG_PTR>(input.extra_info);
    // SendInput returns the number of events inserted, so for a single one anything but 1 means it
    // was blocked.
    if (::SendInput(1, &event, sizeof event) != 1)
      return std::unexpected(SystemError::last_win32());
    return {};
  }
  std::expected<void, SystemError> register_raw_mouse(WindowHandle target,
                                                      std::uint32_t flags) override {
    RAWINPUTDEVICE device{};
    device.usUsagePage = 1;
    device.usUsage = 2;
    device.dwFlags = flags;
    // For removal Windows requires a null target, so kRideVRemove goes with a target of 0.
    device.hwndTarget = reinterpret_cast<HWND>(target);
    if (!::RegisterRawInputDevices(&device, 1, sizeof device))
      return std::unexpected(SystemError::last_win32());
    return {};
  }
  RawMouseRead get_raw_input_data(std::int64_t raw_input) override {
    // Aligned because it is read as a RAWINPUT, which contains 8-byte handles.
    alignas(8) BYTE buffer[48] = {};
    UINT size = sizeof buffer;
    const UINT returned = ::GetRawInputData(reinterpret_cast<HRAWINPUT>(raw_input), RID_INPUT,
                                            buffer, &size, sizeof(RAWINPUTHEADER));
    RawMouseRead read{returned};
    // The fields are read only when a whole mouse record arrived. Keyboard input takes 24 + 16 =
    // 40 bytes and leaves them at zero. Zero is also kRimTypeMouse, so a caller must check
    // returned before it relies on type.
    if (returned != static_cast<UINT>(-1) && returned >= sizeof buffer) {
      const auto* raw = reinterpret_cast<const RAWINPUT*>(buffer);
      read.type = raw->header.dwType;
      read.flags = raw->data.mouse.usFlags;
      read.button_flags = raw->data.mouse.usButtonFlags;
      read.last_x = raw->data.mouse.lLastX;
      read.last_y = raw->data.mouse.lLastY;
    }
    return read;
  }
  std::uint32_t get_message_time() override {
    return static_cast<std::uint32_t>(::GetMessageTime());
  }
  std::expected<void, SystemError> post_message(WindowHandle window, std::uint32_t message,
                                                std::uint64_t wparam,
                                                std::int64_t lparam) override {
    if (!::PostMessageW(reinterpret_cast<HWND>(window), message, static_cast<WPARAM>(wparam),
                        static_cast<LPARAM>(lparam)))
      return std::unexpected(SystemError::last_win32());
    return {};
  }
  std::int16_t get_async_key_state(std::uint32_t vk_code) override {
    // The cast keeps bit 15 as the sign, so a key that is down reads as negative.
    return static_cast<std::int16_t>(::GetAsyncKeyState(static_cast<int>(vk_code)));
  }
  std::expected<void, SystemError> set_timer(WindowHandle window, std::uint64_t id,
                                             std::uint32_t elapse_ms) override {
    // With no timer procedure, the ticks arrive as WM_TIMER messages in the window's queue.
    // Setting the same id again on the same window replaces the running timer.
    if (::SetTimer(reinterpret_cast<HWND>(window), static_cast<UINT_PTR>(id), elapse_ms, nullptr) ==
        0)
      return std::unexpected(SystemError::last_win32());
    return {};
  }
  std::expected<void, SystemError> kill_timer(WindowHandle window, std::uint64_t id) override {
    if (!::KillTimer(reinterpret_cast<HWND>(window), static_cast<UINT_PTR>(id)))
      return std::unexpected(SystemError::last_win32());
    return {};
  }
  WindowHandle window_from_point(Point point) override {
    // Gives 0 when there is no window at the point.
    return reinterpret_cast<WindowHandle>(::WindowFromPoint(POINT{point.x, point.y}));
  }
  WindowHandle get_root_ancestor(WindowHandle window) override {
    return reinterpret_cast<WindowHandle>(::GetAncestor(reinterpret_cast<HWND>(window), GA_ROOT));
  }
  std::expected<std::array<std::uint8_t, 8>, std::int32_t> gen_random() override {
    std::array<std::uint8_t, 8> bytes{};
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, bytes.data(), bytes.size(), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // An NTSTATUS is a failure when negative, and it is itself the error; the thread's last error
    // plays no part here.
    if (status < 0) return std::unexpected(static_cast<std::int32_t>(status));
    return bytes;
  }
};

}  // namespace

// Built on first use and shared by all threads, which works because the class has no fields.
InputApi& system_input_api() {
  static WinInputApi api;
  return api;
}

}  // namespace vorn::input
