#pragma once

// The user32 calls of the mirror window, its message pump and the taskbar guard, one function
// per call. Windows: user32 (window_api_win.cpp); Linux: the simulated machine's window system
// (window_api_sim.cpp).

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "display/display.h"
#include "platform/system_error.h"
#include "renderer_host/renderer_trace.h"
#include "renderer_host/renderer_wake_event.h"

namespace vorn::renderer::api {

using platform::SystemError;
using renderer_host::WindowHandle;

using Module = std::uint64_t;
using Hook = std::uint64_t;

using WindowProc = std::int64_t (*)(WindowHandle window, std::uint32_t message,
                                    std::uint64_t wparam, std::int64_t lparam);
using WinEventProc = void (*)(Hook hook, std::uint32_t event, WindowHandle window,
                              std::int32_t object_id, std::int32_t child_id,
                              std::uint32_t event_thread, std::uint32_t event_time_ms);

// GetModuleHandleW(nullptr).
std::expected<Module, SystemError> get_module_handle();
// RegisterClassW with the class style, the procedure, the instance and the name; no icon,
// cursor, brush or menu, no extra bytes.
std::expected<void, SystemError> register_class(const std::string& name, std::uint32_t class_style,
                                                WindowProc procedure, Module instance);
std::expected<void, SystemError> unregister_class(const std::string& name, Module instance);

struct CreateWindowParams {
  std::uint32_t ex_style = 0;
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  Module instance = 0;
};
// CreateWindowExW without parent, menu or creation data.
std::expected<WindowHandle, SystemError> create_window(const CreateWindowParams& params);
// ShowWindow: whether the window was visible before.
bool show_window(WindowHandle window, int command);
std::expected<void, SystemError> destroy_window(WindowHandle window);
bool is_window(WindowHandle window);
std::int64_t def_window_proc(WindowHandle window, std::uint32_t message, std::uint64_t wparam,
                             std::int64_t lparam);
void post_quit_message(int exit_code);

struct Message {
  WindowHandle window = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::uint32_t time = 0;
};
// PeekMessageW(any window of the thread, no filter, PM_REMOVE); TranslateMessage and
// DispatchMessageW.
std::optional<Message> peek_message();
void translate_and_dispatch(const Message& message);

// MsgWaitForMultipleObjectsEx on the wake event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE.
std::expected<void, SystemError> wait_for_wake_or_input(renderer_host::RendererWakeEvent& wake);

// SetWinEventHook(WINEVENT_OUTOFCONTEXT, no module, every process and thread).
std::expected<Hook, SystemError> set_win_event_hook(std::uint32_t event_min,
                                                    std::uint32_t event_max,
                                                    WinEventProc procedure);
std::expected<void, SystemError> unhook_win_event(Hook hook);

bool is_window_visible(WindowHandle window);
std::expected<display::Rect, SystemError> get_window_rect(WindowHandle window);
// EnumWindows: the top-level windows front to back until `visit` returns false. Its own
// failure is not reported: a search keeps what it found so far.
void enum_windows(const std::function<bool(WindowHandle)>& visit);
// GetClassNameW into a buffer of `buffer_units` UTF-16 units (cut to leave the terminating zero).
std::expected<std::u16string, SystemError> get_class_name(WindowHandle window,
                                                          std::size_t buffer_units);
// SetWindowPos with HWND_TOPMOST as insert-after.
std::expected<void, SystemError> set_window_pos_topmost(WindowHandle window, std::int32_t x,
                                                        std::int32_t y, std::int32_t width,
                                                        std::int32_t height, std::uint32_t flags);

}  // namespace vorn::renderer::api
