#pragma once

// The simulated window system: what user32's window, message, timer and WinEvent calls do on
// the simulated machine. One window table per root, shared by its processes
// (window_table.cpp); the calling process's classes, queues, timers and hooks
// (window_messages.cpp). Errors are the Win32 codes the calls leave behind. src/sim/README.md
// describes the design.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "platform/system_error.h"
#include "sim/machine.h"

namespace vorn::sim {

using Hwnd = std::uint64_t;  // 0: no window
using HookHandle = std::uint64_t;

// Insert-after values of SetWindowPos.
constexpr Hwnd kHwndTop = 0;
constexpr Hwnd kHwndBottom = 1;
constexpr Hwnd kHwndTopmost = ~Hwnd{0};
constexpr Hwnd kHwndNoTopmost = ~Hwnd{0} - 1;
// CreateWindowExW's parent for a message-only window: it is in no z-order and no other process
// finds it or posts to it.
constexpr Hwnd kHwndMessage = ~Hwnd{0} - 2;
// The hwnd filter of PeekMessageW that takes only messages posted to no window.
constexpr Hwnd kThreadMessagesOnly = ~Hwnd{0};

namespace win32 {
constexpr std::uint32_t kWmNull = 0x0000, kWmCreate = 0x0001, kWmDestroy = 0x0002,
                        kWmClose = 0x0010, kWmQuit = 0x0012, kWmNcCreate = 0x0081,
                        kWmNcDestroy = 0x0082, kWmKeyDown = 0x0100, kWmKeyUp = 0x0101,
                        kWmChar = 0x0102, kWmSysKeyDown = 0x0104, kWmSysKeyUp = 0x0105,
                        kWmTimer = 0x0113, kWmUser = 0x0400, kWmApp = 0x8000;
constexpr std::uint32_t kWsVisible = 0x10000000, kWsChild = 0x40000000,
                        kWsOverlappedWindow = 0x00CF0000, kWsPopup = 0x80000000;
constexpr std::uint32_t kWsExTopmost = 0x00000008, kWsExToolWindow = 0x00000080,
                        kWsExAppWindow = 0x00040000, kWsExNoActivate = 0x08000000;
constexpr int kGwlStyle = -16, kGwlExStyle = -20;
constexpr int kSwHide = 0, kSwShow = 5;
constexpr std::uint32_t kSwpNoSize = 0x0001, kSwpNoMove = 0x0002, kSwpNoZOrder = 0x0004,
                        kSwpNoActivate = 0x0010, kSwpAsyncWindowPos = 0x4000;
constexpr std::uint32_t kPmNoRemove = 0x0000, kPmRemove = 0x0001, kPmQsSendMessage = 0x0040 << 16,
                        kPmQsPostMessage = 0x0098 << 16;
constexpr std::uint32_t kQsTimer = 0x0010, kQsPostMessage = 0x0008, kQsSendMessage = 0x0040,
                        kQsAllInput = 0x04FF;
constexpr std::uint32_t kMwmoInputAvailable = 0x0004;
constexpr std::uint32_t kInfinite = 0xFFFFFFFF, kWaitObject0 = 0, kWaitTimeout = 258,
                        kWaitFailed = 0xFFFFFFFF;
constexpr std::uint32_t kEventObjectReorder = 0x8004, kEventSystemDesktopSwitch = 0x0020;
constexpr std::uint32_t kWinEventOutOfContext = 0x0000, kWinEventSkipOwnThread = 0x0001,
                        kWinEventSkipOwnProcess = 0x0002, kWinEventInContext = 0x0004;
constexpr std::int32_t kObjIdWindow = 0;
constexpr std::uint32_t kDwmCloakedShell = 0x2;
constexpr std::uint32_t kErrorAccessDenied = 5, kErrorInvalidParameter = 87,
                        kErrorInvalidWindowHandle = 1400, kErrorCannotFindWndClass = 1407,
                        kErrorClassAlreadyExists = 1410, kErrorClassDoesNotExist = 1411,
                        kErrorClassHasWindows = 1412, kErrorInvalidHookHandle = 1404,
                        kErrorNotEnoughQuota = 1816, kErrorInvalidThreadId = 1444;
}  // namespace win32

// A message's number from its WM_ name ("WM_CLOSE") or its decimal or 0x number.
std::optional<std::uint32_t> message_from_text(std::string_view text);
// "0x10010": how vorn_simctl and the shell windows print a handle; and back.
std::string handle_text(Hwnd window);
std::optional<Hwnd> handle_from_text(std::string_view text);

// ---- The table: every window of the root, as any process reads it (window_table.cpp).

struct WindowInfo {
  Hwnd handle = 0;
  Hwnd parent = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  std::string class_name;
  std::string title;
  std::string name;  // the name vorn_simctl opened it by, else empty
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect;  // on the desktop
  bool cloaked = false;
  bool visible() const { return (style & win32::kWsVisible) != 0; }
  bool topmost() const { return (ex_style & win32::kWsExTopmost) != 0; }
};

// EnumWindows: the top-level windows, front to back.
std::expected<std::vector<Hwnd>, platform::SystemError> enum_windows();
// EnumChildWindows: the descendants, each child followed by its own, siblings front to back.
std::vector<Hwnd> enum_child_windows(Hwnd parent);
// Every top-level window with what `vorn_simctl windows` shows; children are not included.
std::vector<WindowInfo> top_level_windows();
std::optional<WindowInfo> window_info(Hwnd window);
bool is_window(Hwnd window);
bool is_window_visible(Hwnd window);
// GetClassNameW / GetWindowTextW into a buffer of `buffer_units` UTF-16 units: cut to leave
// room for the terminating zero. ERROR_INVALID_WINDOW_HANDLE for a dead window.
std::expected<std::u16string, platform::SystemError> get_class_name(Hwnd window,
                                                                    std::size_t buffer_units);
std::expected<std::u16string, platform::SystemError> get_window_text(Hwnd window,
                                                                     std::size_t buffer_units);
std::expected<Rect, platform::SystemError> get_window_rect(Hwnd window);
// GWL_STYLE and GWL_EXSTYLE.
std::expected<std::int64_t, platform::SystemError> get_window_long_ptr(Hwnd window, int index);
struct WindowThreadProcess {
  std::uint32_t thread_id;
  std::uint32_t process_id;
};
std::optional<WindowThreadProcess> get_window_thread_process_id(Hwnd window);
// DwmGetWindowAttribute(DWMWA_CLOAKED).
std::expected<std::uint32_t, platform::SystemError> dwm_cloaked(Hwnd window);
// WindowFromPoint: the frontmost visible, uncloaked window under the point, descending to
// the deepest child.
Hwnd window_from_point(std::int32_t x, std::int32_t y);
// GetAncestor(GA_ROOT).
Hwnd get_root_ancestor(Hwnd window);
Hwnd get_desktop_window();
Hwnd get_shell_window();
// FindWindowW(class, nullptr): the frontmost top-level window of the class.
Hwnd find_top_level_window(std::string_view class_name);
// FindWindowExW(parent, nullptr, class, nullptr): the first child of the class, 0 when none.
Hwnd find_child_window(Hwnd parent, std::string_view class_name);

// SetWindowPos. Another process's window moves after its reply delay with
// SWP_ASYNCWINDOWPOS, at once without, and not while it hangs (sim/window_placement.h); its
// z-order is left alone. `x`.. `height` in desktop pixels (parent-relative for a child).
std::expected<void, platform::SystemError> set_window_pos(Hwnd window, Hwnd insert_after,
                                                          std::int32_t x, std::int32_t y,
                                                          std::int32_t width, std::int32_t height,
                                                          std::uint32_t flags);
// ShowWindow: whether the window was visible before.
std::expected<bool, platform::SystemError> show_window(Hwnd window, int command);

// OpenProcess with QueryFullProcessImageNameW, for real and simulated processes:
// ERROR_INVALID_PARAMETER for a process that does not run.
std::expected<void, platform::SystemError> open_process(std::uint32_t process_id);
std::expected<std::string, platform::SystemError> query_full_process_image_name(
    std::uint32_t process_id);

// ---- Simulated applications (what vorn_simctl opens, and the machine's "applications").

struct SimulatedWindow {
  std::string name;
  std::string image;
  std::string class_name;
  std::string title;
  Rect rect;  // on the desktop; parent-relative under `parent`
  std::uint32_t style = win32::kWsOverlappedWindow | win32::kWsVisible;
  std::uint32_t ex_style = 0;
  bool cloaked = false;
  Hwnd parent = 0;
};
// A window of the application with that image, which starts when it has none.
std::expected<Hwnd, platform::SystemError> open_simulated_window(const SimulatedWindow& wanted);
// The window `vorn_simctl` names by its name given at open or by its handle; 0 when none.
Hwnd resolve_window(std::string_view name_or_handle);
// As a user raises it: to the top of its band.
std::expected<void, platform::SystemError> raise_window(Hwnd window);
// As a user drags it.
std::expected<void, platform::SystemError> move_window(Hwnd window, const Rect& rect);
// The machine's applications again, as at a fresh start; the windows of running programs stay.
std::expected<void, platform::SystemError> restart_simulated_applications();

// ---- The calling process's windows and messages (window_messages.cpp).

// The clock every wait, timer and message time of this process runs on (steady by default).
void set_window_clock(core::Clock& clock);
// The clock set_window_clock injected; the simulated graphics wait on it too.
core::Clock& window_clock();

using WindowProc = std::int64_t (*)(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                    std::int64_t lparam);
using WinEventProc = void (*)(HookHandle hook, std::uint32_t event, Hwnd window,
                              std::int32_t object_id, std::int32_t child_id,
                              std::uint32_t event_thread, std::uint32_t event_time_ms);

struct Msg {
  Hwnd hwnd = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  std::uint32_t time = 0;
};

// GetModuleHandleW(nullptr).
std::expected<std::uint64_t, platform::SystemError> get_module_handle();
// RegisterClassW: the class's atom. Classes belong to this process.
std::expected<std::uint16_t, platform::SystemError> register_class(std::string_view name,
                                                                   WindowProc procedure);
std::expected<void, platform::SystemError> unregister_class(std::string_view name);

struct CreateWindowParams {
  std::uint32_t ex_style = 0;
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::int32_t x = 0, y = 0, width = 0, height = 0;  // parent-relative for a child
  Hwnd parent = 0;
};
// CreateWindowExW: the window belongs to the calling thread; WM_NCCREATE and WM_CREATE reach
// its procedure before it returns.
std::expected<Hwnd, platform::SystemError> create_window(const CreateWindowParams& params);
// DestroyWindow, on the creating thread only (ERROR_ACCESS_DENIED elsewhere).
std::expected<void, platform::SystemError> destroy_window(Hwnd window);
std::int64_t def_window_proc(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                             std::int64_t lparam);
// Sends to a window of the calling thread: its procedure runs at once.
std::expected<std::int64_t, platform::SystemError> send_message(Hwnd window, std::uint32_t message,
                                                                std::uint64_t wparam,
                                                                std::int64_t lparam);

// PostMessageW from any thread of any process of the root. Window 0 posts to the calling
// thread's queue.
std::expected<void, platform::SystemError> post_message(Hwnd window, std::uint32_t message,
                                                        std::uint64_t wparam, std::int64_t lparam);
void post_quit_message(int exit_code);
// PostThreadMessageW to a thread of this process: ERROR_INVALID_THREAD_ID for a thread that has
// no message queue yet (it gets one by its first peek or wait).
std::expected<void, platform::SystemError> post_thread_message(std::uint32_t thread_id,
                                                               std::uint32_t message,
                                                               std::uint64_t wparam,
                                                               std::int64_t lparam);
// PeekMessageW: WinEvent callbacks due to this thread run first; then the first matching
// posted message, WM_QUIT, or a due timer's WM_TIMER.
std::optional<Msg> peek_message(Hwnd filter, std::uint32_t min, std::uint32_t max,
                                std::uint32_t flags);
// GetMessageW: false for WM_QUIT.
bool get_message(Msg& message, Hwnd filter, std::uint32_t min, std::uint32_t max);
bool translate_message(const Msg& message);
std::int64_t dispatch_message(const Msg& message);
// The time of the last message this thread retrieved, in clock milliseconds.
std::uint32_t get_message_time();

// A waitable event of this process (CreateEventW's semantics).
class Event {
 public:
  Event(bool manual_reset, bool initially_set);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void set();
  void reset();

 private:
  friend struct EventAccess;
  bool manual_reset_;
  bool set_;
};

// MsgWaitForMultipleObjectsEx (waiting for any one object): WAIT_OBJECT_0 + i for events[i],
// WAIT_OBJECT_0 + events.size() for input of `wake_mask`, WAIT_TIMEOUT, or WAIT_FAILED with
// the error.
std::expected<std::uint32_t, platform::SystemError> msg_wait_for_multiple_objects(
    std::span<Event* const> events, std::uint32_t timeout_ms, std::uint32_t wake_mask,
    std::uint32_t flags);

// A descriptor that turns readable when the creating thread has something for PeekMessageW
// (posted messages, a due timer, WinEvent callbacks, calls from other threads), so that the loop
// of another toolkit can wait for the thread's messages beside its own sources. acknowledge()
// reads it empty; the thread then peeks until nothing is left, and new input signals again.
class ThreadInputSignal {
 public:
  static std::expected<std::unique_ptr<ThreadInputSignal>, platform::SystemError> create();
  ~ThreadInputSignal();
  ThreadInputSignal(const ThreadInputSignal&) = delete;
  ThreadInputSignal& operator=(const ThreadInputSignal&) = delete;
  int descriptor() const { return fd_; }
  void acknowledge();

 private:
  ThreadInputSignal(int fd, std::uint32_t thread_id);
  void watch();
  int fd_;
  std::uint32_t thread_id_;
  bool signalled_ = false;  // under the process's window mutex, as is stopping_
  bool stopping_ = false;
  std::thread watcher_;
};

// SetTimer and KillTimer on a window of this process, or on the thread (window 0: the id is
// chosen). WM_TIMER comes at the period, at most one pending per timer.
std::expected<std::uint64_t, platform::SystemError> set_timer(Hwnd window, std::uint64_t id,
                                                              std::uint32_t elapse_ms);
std::expected<void, platform::SystemError> kill_timer(Hwnd window, std::uint64_t id);

// SetWinEventHook out of context; the callback runs on this thread while it retrieves
// messages.
std::expected<HookHandle, platform::SystemError> set_win_event_hook(
    std::uint32_t event_min, std::uint32_t event_max, WinEventProc procedure,
    std::uint32_t process_id, std::uint32_t thread_id, std::uint32_t flags);
std::expected<void, platform::SystemError> unhook_win_event(HookHandle hook);

// Raises a WinEvent to every hook of the root whose range holds it, as the system does.
void raise_win_event(std::uint32_t event, Hwnd window, std::int32_t object_id,
                     std::int32_t child_id);

}  // namespace vorn::sim
