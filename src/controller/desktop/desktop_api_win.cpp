/*
 * Carries out the desktop monitor's system calls with Win32, turning handles into integers and
 * failures into SystemError values. Window messages and WinEvents enter through two trampolines,
 * which forward them to portable procedures kept in thread-local slots. Registering the class,
 * creating the window, setting the hook and retrieving messages must therefore happen on one
 * thread. Each slot holds a single procedure, so a second registration on the same thread replaces
 * the first.
 */
#include <windows.h>

#include <wtsapi32.h>

#include "controller/desktop/desktop_api.h"
#include "platform/win_message.h"
#include "platform/win_proc.h"
#include "platform/win_text.h"

namespace vorn::controller::desktop::api {

namespace {

// The portable procedures of this thread's window class and hook, behind Win32's signatures.
thread_local WindowProc window_procedure = nullptr;
// Stays set after unhook_win_event, until the next set_win_event_hook on this thread overwrites
// it.
thread_local WinEventProc win_event_procedure = nullptr;

// Gives Win32 a procedure with its own calling convention and types. Without a procedure in this
// thread's slot the message gets default handling, so window creation and the like still work.
LRESULT CALLBACK window_trampoline(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window_procedure == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return window_procedure(reinterpret_cast<Window>(window), message, wparam, lparam);
}

// Out-of-context events are delivered on the thread that set the hook, while it retrieves
// messages, so the thread-local slot is the right one to read.
void CALLBACK win_event_trampoline(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object_id,
                                   LONG child_id, DWORD event_thread, DWORD event_time) {
  if (win_event_procedure == nullptr) return;
  win_event_procedure(reinterpret_cast<Hook>(hook), event, reinterpret_cast<Window>(window),
                      object_id, child_id, event_thread, event_time);
}

// Windows 8's suspend/resume registration, looked up at run time so that a system without it
// fails the call instead of the program's start.
using RegisterSuspendResumeFn = HPOWERNOTIFY(WINAPI*)(HANDLE, DWORD);
using UnregisterSuspendResumeFn = BOOL(WINAPI*)(HPOWERNOTIFY);
template <class Fn>
Fn user32_proc(const char* name) {
  // user32.dll is already loaded in a process with windows, so its handle is fetched without
  // loading it or adding a reference.
  return platform::find_proc<Fn>(GetModuleHandleW(L"user32.dll"), name);
}

// Reads the thread's last error, so the Win32 call has to be the argument itself, with no other
// system call between its return and this check.
std::expected<void, SystemError> checked(BOOL ok) {
  if (!ok) return std::unexpected(SystemError::last_win32());
  return {};
}

HWND hwnd(Window window) { return reinterpret_cast<HWND>(window); }

}  // namespace

// Holds the kernel handle behind the opaque type of the header; it has no destructor, so only
// close_handle releases the handle.
struct Event {
  HANDLE handle;
};

std::expected<Event*, SystemError> create_event(bool manual_reset, bool initially_set) {
  HANDLE handle = CreateEventW(nullptr, manual_reset, initially_set, nullptr);
  if (handle == nullptr) return std::unexpected(SystemError::last_win32());
  return new Event{handle};
}

std::expected<void, SystemError> set_event(Event& event) { return checked(SetEvent(event.handle)); }

// Needs a non-null event, which EventPtr guarantees by not calling its deleter on null. The
// wrapper is freed even when CloseHandle fails, so a retry is not possible.
std::expected<void, SystemError> close_handle(Event* event) {
  const BOOL ok = CloseHandle(event->handle);
  // Saved before the delete, because freeing memory may overwrite the thread's last error.
  const DWORD error = GetLastError();
  delete event;
  if (!ok) return std::unexpected(SystemError::win32(error));
  return {};
}

std::expected<Module, SystemError> get_module_handle() {
  HMODULE module = GetModuleHandleW(nullptr);
  if (module == nullptr) return std::unexpected(SystemError::last_win32());
  return reinterpret_cast<Module>(module);
}

std::expected<void, SystemError> register_class(const std::string& name, Module instance,
                                                WindowProc procedure) {
  // Kept in a variable so that the buffer behind lpszClassName lives through RegisterClassW.
  const std::wstring wide = platform::to_wide(name);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_trampoline;
  window_class.hInstance = reinterpret_cast<HINSTANCE>(instance);
  window_class.lpszClassName = wide.c_str();
  // Must be in place before any window of the class exists: CreateWindowExW already sends messages
  // to the trampoline before it returns.
  window_procedure = procedure;
  if (RegisterClassW(&window_class) == 0) return std::unexpected(SystemError::last_win32());
  return {};
}

std::expected<void, SystemError> unregister_class(const std::string& name, Module instance) {
  return checked(
      UnregisterClassW(platform::to_wide(name).c_str(), reinterpret_cast<HINSTANCE>(instance)));
}

std::expected<Window, SystemError> create_window(const CreateWindowParams& params) {
  HWND window =
      CreateWindowExW(params.ex_style, platform::to_wide(params.class_name).c_str(),
                      platform::to_wide(params.title).c_str(), params.style, 0, 0, 0, 0, nullptr,
                      nullptr, reinterpret_cast<HINSTANCE>(params.instance), nullptr);
  if (window == nullptr) return std::unexpected(SystemError::last_win32());
  return reinterpret_cast<Window>(window);
}

// Win32 lets only the thread that created a window destroy it.
std::expected<void, SystemError> destroy_window(Window window) {
  return checked(DestroyWindow(hwnd(window)));
}

std::int64_t def_window_proc(Window window, std::uint32_t message, std::uint64_t wparam,
                             std::int64_t lparam) {
  return DefWindowProcW(hwnd(window), message, wparam, lparam);
}

std::expected<void, SystemError> wts_register_session_notification(Window window) {
  return checked(WTSRegisterSessionNotification(hwnd(window), NOTIFY_FOR_THIS_SESSION));
}

std::expected<void, SystemError> wts_unregister_session_notification(Window window) {
  return checked(WTSUnRegisterSessionNotification(hwnd(window)));
}

std::expected<PowerNotify, SystemError> register_suspend_resume_notification(Window window) {
  // Looked up once per process. A missing function is remembered as null too, and then each call
  // fails with ERROR_PROC_NOT_FOUND.
  static const auto fn = user32_proc<RegisterSuspendResumeFn>("RegisterSuspendResumeNotification");
  if (fn == nullptr) return std::unexpected(SystemError::win32(ERROR_PROC_NOT_FOUND));
  HPOWERNOTIFY handle = fn(hwnd(window), DEVICE_NOTIFY_WINDOW_HANDLE);
  if (handle == nullptr) return std::unexpected(SystemError::last_win32());
  return reinterpret_cast<PowerNotify>(handle);
}

std::expected<void, SystemError> unregister_suspend_resume_notification(PowerNotify handle) {
  static const auto fn =
      user32_proc<UnregisterSuspendResumeFn>("UnregisterSuspendResumeNotification");
  if (fn == nullptr) return std::unexpected(SystemError::win32(ERROR_PROC_NOT_FOUND));
  return checked(fn(reinterpret_cast<HPOWERNOTIFY>(handle)));
}

std::expected<Hook, SystemError> set_win_event_hook(std::uint32_t event_min,
                                                    std::uint32_t event_max,
                                                    WinEventProc procedure) {
  // Stored before the hook is set, so that the first event already finds its procedure.
  win_event_procedure = procedure;
  HWINEVENTHOOK hook = SetWinEventHook(event_min, event_max, nullptr, win_event_trampoline, 0, 0,
                                       WINEVENT_OUTOFCONTEXT);
  if (hook == nullptr) return std::unexpected(SystemError::last_win32());
  return reinterpret_cast<Hook>(hook);
}

std::expected<void, SystemError> unhook_win_event(Hook hook) {
  return checked(UnhookWinEvent(reinterpret_cast<HWINEVENTHOOK>(hook)));
}

std::expected<Desktop, SystemError> get_thread_desktop(std::uint32_t thread_id) {
  // The handle is borrowed: one from GetThreadDesktop does not have to be closed, so there is no
  // matching release call.
  HDESK desktop = GetThreadDesktop(thread_id);
  if (desktop == nullptr) return std::unexpected(SystemError::last_win32());
  return reinterpret_cast<Desktop>(desktop);
}

std::expected<bool, SystemError> desktop_receives_input(Desktop desktop) {
  DWORD flag = 0;
  // A failed query is an error of its own, distinct from a desktop that answers 0 and does not
  // receive input.
  if (!GetUserObjectInformationW(reinterpret_cast<HANDLE>(desktop), UOI_IO, &flag, sizeof flag,
                                 nullptr))
    return std::unexpected(SystemError::last_win32());
  return flag != 0;
}

std::expected<std::uint32_t, SystemError> wait_for_event_or_input(Event& event) {
  // With one handle the result is 0 for the event and 1 for input. MWMO_INPUTAVAILABLE also wakes
  // the wait for input that was seen earlier but is still in the queue, which would otherwise be
  // slept through.
  const DWORD result =
      MsgWaitForMultipleObjectsEx(1, &event.handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (result == WAIT_FAILED) return std::unexpected(SystemError::last_win32());
  return result;
}

std::optional<Message> peek_message() { return platform::peek_any_message<Message>(); }

void dispatch_message(const Message& message) {
  const MSG msg = platform::to_msg(message);
  DispatchMessageW(&msg);
}

std::expected<void, SystemError> set_timer(Window window, std::uint64_t id,
                                           std::uint32_t elapse_ms) {
  // Setting an id that already runs on this window replaces that timer, so its period starts
  // again. With no timer procedure the ticks arrive as WM_TIMER messages.
  if (SetTimer(hwnd(window), id, elapse_ms, nullptr) == 0)
    return std::unexpected(SystemError::last_win32());
  return {};
}

// Fails when no such timer exists, and leaves a WM_TIMER that is already queued in place.
std::expected<void, SystemError> kill_timer(Window window, std::uint64_t id) {
  return checked(KillTimer(hwnd(window), id));
}

}  // namespace vorn::controller::desktop::api
