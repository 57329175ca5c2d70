/*
 * Puts portable calls on top of Win32: handles are cast in both directions, text is widened on the
 * way in, and most failures come back as a SystemError read from the thread's last error.
 * Callbacks travel the other way, through two trampolines that look up the portable procedure in
 * process-wide slots filled by register_class and set_win_event_hook. A window thread registers
 * the class, creates its window, then alternates between draining messages with peek_message and
 * translate_and_dispatch and sleeping in wait_for_wake_or_input.
 */
#include <windows.h>

#include <atomic>

#include "platform/win_message.h"
#include "platform/win_text.h"
#include "renderer/window_api.h"

namespace vorn::renderer::api {

namespace {

// The portable procedures behind Win32's signatures. Every mirror window of the process has the
// same procedure and every taskbar guard the same hook, so one slot each serves all threads.
std::atomic<WindowProc> window_procedure{nullptr};
std::atomic<WinEventProc> win_event_procedure{nullptr};

// Windows calls this on the thread that owns the window, both from DispatchMessageW and directly
// while calls such as CreateWindowExW run. With an empty slot the default handling keeps the
// window working.
LRESULT CALLBACK window_trampoline(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const WindowProc procedure = window_procedure.load();
  if (procedure == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return procedure(reinterpret_cast<WindowHandle>(window), message, wparam, lparam);
}

void CALLBACK win_event_trampoline(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object_id,
                                   LONG child_id, DWORD event_thread, DWORD event_time) {
  const WinEventProc procedure = win_event_procedure.load();
  if (procedure == nullptr) return;
  procedure(reinterpret_cast<Hook>(hook), event, reinterpret_cast<WindowHandle>(window), object_id,
            child_id, event_thread, event_time);
}

// Takes the BOOL of a Win32 call just made. No other API call may come in between, as it could
// overwrite the last error read here.
std::expected<void, SystemError> checked(BOOL ok) {
  if (!ok) return std::unexpected(SystemError::last_win32());
  return {};
}

HWND hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

}  // namespace

std::expected<Module, SystemError> get_module_handle() {
  // A null name means the module of the process's executable. The call adds no reference, so the
  // result must not be freed.
  HMODULE module = GetModuleHandleW(nullptr);
  if (module == nullptr) return std::unexpected(SystemError::last_win32());
  return reinterpret_cast<Module>(module);
}

std::expected<void, SystemError> register_class(const std::string& name, std::uint32_t class_style,
                                                WindowProc procedure, Module instance) {
  const std::wstring wide = platform::to_wide(name);
  WNDCLASSW window_class{};
  window_class.style = class_style;
  window_class.lpfnWndProc = window_trampoline;
  window_class.hInstance = reinterpret_cast<HINSTANCE>(instance);
  window_class.lpszClassName = wide.c_str();
  // Stored before the class exists, so that the first message of the first window already finds
  // it. A later registration replaces the procedure for the windows of all earlier ones too.
  window_procedure = procedure;
  if (RegisterClassW(&window_class) == 0) return std::unexpected(SystemError::last_win32());
  return {};
}

std::expected<void, SystemError> unregister_class(const std::string& name, Module instance) {
  return checked(
      UnregisterClassW(platform::to_wide(name).c_str(), reinterpret_cast<HINSTANCE>(instance)));
}

std::expected<WindowHandle, SystemError> create_window(const CreateWindowParams& params) {
  // Messages such as WM_NCCREATE reach the window procedure before this call returns, so the
  // procedure has to cope with a handle its creator has not received yet.
  HWND window = CreateWindowExW(params.ex_style, platform::to_wide(params.class_name).c_str(),
                                platform::to_wide(params.title).c_str(), params.style, params.x,
                                params.y, params.width, params.height, nullptr, nullptr,
                                reinterpret_cast<HINSTANCE>(params.instance), nullptr);
  if (window == nullptr) return std::unexpected(SystemError::last_win32());
  return reinterpret_cast<WindowHandle>(window);
}

bool show_window(WindowHandle window, int command) {
  // ShowWindow reports whether the window was visible before, so false is no sign of failure.
  return ShowWindow(hwnd(window), command) != FALSE;
}

std::expected<void, SystemError> destroy_window(WindowHandle window) {
  // Windows lets a thread destroy just the windows it created itself, so this belongs on the
  // creating thread.
  return checked(DestroyWindow(hwnd(window)));
}

bool is_window(WindowHandle window) { return IsWindow(hwnd(window)) != FALSE; }

std::int64_t def_window_proc(WindowHandle window, std::uint32_t message, std::uint64_t wparam,
                             std::int64_t lparam) {
  return DefWindowProcW(hwnd(window), message, wparam, lparam);
}

void post_quit_message(int exit_code) { PostQuitMessage(exit_code); }

std::optional<Message> peek_message() { return platform::peek_any_message<Message>(); }

void translate_and_dispatch(const Message& message) {
  const MSG msg = platform::to_msg(message);
  // For key presses this posts a character message to the queue, which a later peek_message picks
  // up.
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

std::expected<void, SystemError> wait_for_wake_or_input(renderer_host::RendererWakeEvent& wake) {
  HANDLE event = wake.native();
  // MWMO_INPUTAVAILABLE also ends the wait for input that an earlier peek saw but left in the
  // queue; without it the thread could sleep on with work pending. The caller isn't told whether
  // the event or input woke it and has to look at both.
  const DWORD result =
      MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (result == WAIT_FAILED) return std::unexpected(SystemError::last_win32());
  return {};
}

std::expected<Hook, SystemError> set_win_event_hook(std::uint32_t event_min,
                                                    std::uint32_t event_max,
                                                    WinEventProc procedure) {
  // Set ahead of the hook so that no event finds the slot empty. WINEVENT_OUTOFCONTEXT has the
  // events delivered on this same thread, and just while it pumps messages.
  win_event_procedure = procedure;
  HWINEVENTHOOK hook = SetWinEventHook(event_min, event_max, nullptr, win_event_trampoline, 0, 0,
                                       WINEVENT_OUTOFCONTEXT);
  if (hook == nullptr) return std::unexpected(SystemError::last_win32());
  return reinterpret_cast<Hook>(hook);
}

std::expected<void, SystemError> unhook_win_event(Hook hook) {
  return checked(UnhookWinEvent(reinterpret_cast<HWINEVENTHOOK>(hook)));
}

bool is_window_visible(WindowHandle window) { return IsWindowVisible(hwnd(window)) != FALSE; }

std::expected<display::Rect, SystemError> get_window_rect(WindowHandle window) {
  RECT rect{};
  if (!GetWindowRect(hwnd(window), &rect)) return std::unexpected(SystemError::last_win32());
  return display::Rect{rect.left, rect.top, rect.right, rect.bottom};
}

void enum_windows(const std::function<bool(WindowHandle)>& visit) {
  // EnumWindows takes a plain function pointer, so the lambda captures nothing and gets the
  // visitor's address as its context. The address stays valid because the enumeration ends before
  // the call returns. A visitor that returns false stops it early.
  const auto callback = [](HWND window, LPARAM context) -> BOOL {
    const auto& f = *reinterpret_cast<const std::function<bool(WindowHandle)>*>(context);
    return f(reinterpret_cast<WindowHandle>(window)) ? TRUE : FALSE;
  };
  (void)EnumWindows(callback, reinterpret_cast<LPARAM>(&visit));
}

std::expected<std::u16string, SystemError> get_class_name(WindowHandle window,
                                                          std::size_t buffer_units) {
  // The size includes the terminating null: 256 units hold a name of up to 255, and a longer name
  // is cut off without an error.
  std::wstring buffer(buffer_units, L'\0');
  const int length = GetClassNameW(hwnd(window), buffer.data(), static_cast<int>(buffer_units));
  if (length == 0) return std::unexpected(SystemError::last_win32());
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()),
                        static_cast<std::size_t>(length));
}

std::expected<void, SystemError> set_window_pos_topmost(WindowHandle window, std::int32_t x,
                                                        std::int32_t y, std::int32_t width,
                                                        std::int32_t height, std::uint32_t flags) {
  return checked(SetWindowPos(hwnd(window), HWND_TOPMOST, x, y, width, height, flags));
}

}  // namespace vorn::renderer::api
