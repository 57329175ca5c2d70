#pragma once

// The system calls of the desktop monitor, one function per Win32 call. Windows: user32,
// wtsapi32 and kernel32 (desktop_api_win.cpp); Linux: the simulated machine's window system and
// desktop session (desktop_api_sim.cpp).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/system_error.h"

namespace vorn::controller::desktop::api {

using platform::SystemError;

using Window = std::uint64_t;
using Module = std::uint64_t;
using Hook = std::uint64_t;
using PowerNotify = std::uint64_t;
using Desktop = std::uint64_t;

using WindowProc = std::int64_t (*)(Window window, std::uint32_t message, std::uint64_t wparam,
                                    std::int64_t lparam);
using WinEventProc = void (*)(Hook hook, std::uint32_t event, Window window, std::int32_t object_id,
                              std::int32_t child_id, std::uint32_t event_thread,
                              std::uint32_t event_time_ms);

// A manual- or auto-reset event (CreateEventW, unnamed, no security attributes).
struct Event;
std::expected<Event*, SystemError> create_event(bool manual_reset, bool initially_set);
std::expected<void, SystemError> set_event(Event& event);
std::expected<void, SystemError> close_handle(Event* event);
struct EventCloser {
  void operator()(Event* event) const noexcept { (void)close_handle(event); }
};
using EventPtr = std::unique_ptr<Event, EventCloser>;

// GetModuleHandleW(nullptr).
std::expected<Module, SystemError> get_module_handle();
// RegisterClassW with class style 0 and nothing but the name, instance and procedure.
std::expected<void, SystemError> register_class(const std::string& name, Module instance,
                                                WindowProc procedure);
std::expected<void, SystemError> unregister_class(const std::string& name, Module instance);

struct CreateWindowParams {
  std::uint32_t ex_style = 0;
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  Module instance = 0;
};
// CreateWindowExW at 0, 0, 0 x 0, without parent, menu or creation data.
std::expected<Window, SystemError> create_window(const CreateWindowParams& params);
std::expected<void, SystemError> destroy_window(Window window);
std::int64_t def_window_proc(Window window, std::uint32_t message, std::uint64_t wparam,
                             std::int64_t lparam);

// WTSRegisterSessionNotification(NOTIFY_FOR_THIS_SESSION) and its undoing.
std::expected<void, SystemError> wts_register_session_notification(Window window);
std::expected<void, SystemError> wts_unregister_session_notification(Window window);
// RegisterSuspendResumeNotification(DEVICE_NOTIFY_WINDOW_HANDLE) and its undoing.
std::expected<PowerNotify, SystemError> register_suspend_resume_notification(Window window);
std::expected<void, SystemError> unregister_suspend_resume_notification(PowerNotify handle);

// SetWinEventHook(WINEVENT_OUTOFCONTEXT, no module, every process and thread).
std::expected<Hook, SystemError> set_win_event_hook(std::uint32_t event_min,
                                                    std::uint32_t event_max,
                                                    WinEventProc procedure);
std::expected<void, SystemError> unhook_win_event(Hook hook);

// GetThreadDesktop; GetUserObjectInformationW(UOI_IO) into a 4-byte flag.
std::expected<Desktop, SystemError> get_thread_desktop(std::uint32_t thread_id);
std::expected<bool, SystemError> desktop_receives_input(Desktop desktop);

// MsgWaitForMultipleObjectsEx on one event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE:
// 0 when the event is signalled, another value for input.
std::expected<std::uint32_t, SystemError> wait_for_event_or_input(Event& event);

struct Message {
  Window window = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::uint32_t time = 0;
};
// PeekMessageW(any window of the thread, no filter, PM_REMOVE); DispatchMessageW.
std::optional<Message> peek_message();
void dispatch_message(const Message& message);

// SetTimer without a timer procedure; KillTimer.
std::expected<void, SystemError> set_timer(Window window, std::uint64_t id,
                                           std::uint32_t elapse_ms);
std::expected<void, SystemError> kill_timer(Window window, std::uint64_t id);

}  // namespace vorn::controller::desktop::api
