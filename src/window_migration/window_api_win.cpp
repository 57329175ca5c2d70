/*
 * Forwards the WindowApi members to user32 and dwmapi, converting between the portable fixed-width
 * types and the Win32 handles and structures. Results are handed on much as Windows gives them,
 * and last_error reads the thread's own error value, so it has to be called straight after the
 * failed call and on the same thread. The per-monitor DPI functions go through a table of pointers
 * that dpi_calls fills once; where one is missing, its member returns a failure value instead.
 * Apart from that table the code keeps no state.
 */
#include <windows.h>

#include <dwmapi.h>

#include "window_migration/window_api.h"

namespace vorn::window_migration {
namespace {

// The portable WindowPlacement starts with length 44, which is passed to Windows as the
// structure's size, so the two must agree: three 4-byte fields, two points of 8 and a rectangle of
// 16.
static_assert(sizeof(WINDOWPLACEMENT) == 44);
static_assert(sizeof(MONITORINFO) == 40);

// The step through uintptr_t fits the 64-bit value to the pointer width of the build. Handles that
// came from from_hwnd lose nothing by it.
HWND to_hwnd(Hwnd window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }
Hwnd from_hwnd(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }
HMONITOR to_hmonitor(Hmonitor monitor) {
  return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(monitor));
}
Hmonitor from_hmonitor(HMONITOR monitor) { return reinterpret_cast<std::uintptr_t>(monitor); }
// The signed integer type matters here: the predefined contexts are small negative numbers, such
// as -4 for per-monitor v2, and must keep their sign at either pointer width.
DPI_AWARENESS_CONTEXT to_context(DpiAwarenessContext context) {
  return reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<std::intptr_t>(context));
}
DpiAwarenessContext from_context(DPI_AWARENESS_CONTEXT context) {
  return reinterpret_cast<std::intptr_t>(context);
}
RECT to_rect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
// LONG has 32 bits on Windows, so the casts lose nothing.
Rect from_rect(const RECT& r) {
  return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top),
          static_cast<std::int32_t>(r.right), static_cast<std::int32_t>(r.bottom)};
}

// The per-monitor DPI calls of Windows 10 1607, looked up in user32 at run time.
struct DpiCalls {
  // A pointer stays null where user32 does not export the function, so each has to be checked
  // before it is called.
  UINT(WINAPI* get_dpi_for_window)(HWND) = nullptr;
  DPI_AWARENESS_CONTEXT(WINAPI* get_window_context)(HWND) = nullptr;
  DPI_AWARENESS(WINAPI* get_awareness)(DPI_AWARENESS_CONTEXT) = nullptr;
  DPI_AWARENESS_CONTEXT(WINAPI* set_thread_context)(DPI_AWARENESS_CONTEXT) = nullptr;
};

// GetProcAddress gives null for an unknown name, and that null is stored as it is. F is deduced
// from the member passed in, so that member's declared signature must match the real function;
// nothing checks it here.
template <typename F>
void resolve(HMODULE module, const char* name, F& function) {
  function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const DpiCalls& dpi_calls() {
  // The lookup runs once, on the first use, and the table is only read after that, so threads can
  // share it without a lock.
  static const DpiCalls calls = [] {
    DpiCalls c;
    // This takes no reference on the module, so there is nothing to release. If it finds none, the
    // table is returned with its pointers null.
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return c;
    resolve(user32, "GetDpiForWindow", c.get_dpi_for_window);
    resolve(user32, "GetWindowDpiAwarenessContext", c.get_window_context);
    resolve(user32, "GetAwarenessFromDpiAwarenessContext", c.get_awareness);
    resolve(user32, "SetThreadDpiAwarenessContext", c.set_thread_context);
    return c;
  }();
  return calls;
}

// The parameter carries the address of the caller's std::function. That is valid because
// EnumWindows calls back only before it returns.
BOOL CALLBACK enum_callback(HWND window, LPARAM parameter) {
  const auto& callback = *reinterpret_cast<const std::function<bool(Hwnd)>*>(parameter);
  return callback(from_hwnd(window)) ? TRUE : FALSE;
}

class SystemWindowApi final : public WindowApi {
 public:
  bool enum_windows(const std::function<bool(Hwnd)>& callback) override {
    // False means either that the call failed or that the callback ended the walk; the return
    // value alone does not tell which.
    return EnumWindows(enum_callback, reinterpret_cast<LPARAM>(&callback)) != FALSE;
  }
  bool is_window_visible(Hwnd window) override { return IsWindowVisible(to_hwnd(window)) != 0; }
  Hwnd get_desktop_window() override { return from_hwnd(GetDesktopWindow()); }
  Hwnd get_shell_window() override { return from_hwnd(GetShellWindow()); }
  std::uint32_t get_window_thread_process_id(Hwnd window, std::uint32_t& process_id) override {
    // Starting at 0 gives the caller process id 0 when the call fails and writes nothing.
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(to_hwnd(window), &pid);
    process_id = pid;
    return thread;
  }
  std::uint32_t get_current_process_id() override { return GetCurrentProcessId(); }
  bool is_iconic(Hwnd window) override { return IsIconic(to_hwnd(window)) != 0; }
  bool is_zoomed(Hwnd window) override { return IsZoomed(to_hwnd(window)) != 0; }
  bool is_window(Hwnd window) override { return IsWindow(to_hwnd(window)) != 0; }
  int get_class_name(Hwnd window, std::u16string& name) override {
    wchar_t buffer[256];
    // The buffer size counts the terminating null, so at most 255 units of the name arrive.
    const int length = GetClassNameW(to_hwnd(window), buffer, 256);
    // wchar_t has 16 bits on Windows, so the units are taken over unchanged. On failure the length
    // is 0 and `name` becomes empty.
    name.assign(reinterpret_cast<const char16_t*>(buffer), length > 0 ? length : 0);
    return length;
  }
  std::int64_t get_window_long_ptr(Hwnd window, int index) override {
    return GetWindowLongPtrW(to_hwnd(window), index);
  }
  std::int32_t dwm_get_cloaked(Hwnd window, std::uint32_t& cloaked) override {
    // `cloaked` is written whatever the result, so it starts from 0; the HRESULT tells whether the
    // value counts.
    DWORD value = 0;
    const HRESULT result =
        DwmGetWindowAttribute(to_hwnd(window), DWMWA_CLOAKED, &value, sizeof value);
    cloaked = value;
    return result;
  }
  bool get_window_rect(Hwnd window, Rect& rect) override {
    RECT r{};
    const bool ok = GetWindowRect(to_hwnd(window), &r) != 0;
    rect = from_rect(r);
    return ok;
  }
  bool get_window_placement(Hwnd window, WindowPlacement& placement) override {
    WINDOWPLACEMENT p{};
    // The caller's length is passed on because Windows checks it. On failure `placement` is left
    // untouched, so that length is still there for another try.
    p.length = placement.length;
    if (GetWindowPlacement(to_hwnd(window), &p) == 0) return false;
    placement = {p.length,
                 p.flags,
                 p.showCmd,
                 {p.ptMinPosition.x, p.ptMinPosition.y},
                 {p.ptMaxPosition.x, p.ptMaxPosition.y},
                 from_rect(p.rcNormalPosition)};
    return true;
  }
  bool set_window_placement(Hwnd window, const WindowPlacement& placement) override {
    // All fields are passed on, so a placement that was read, changed in one field and written
    // back keeps the others.
    WINDOWPLACEMENT p{};
    p.length = placement.length;
    p.flags = placement.flags;
    p.showCmd = placement.show_cmd;
    p.ptMinPosition = {placement.min_position.x, placement.min_position.y};
    p.ptMaxPosition = {placement.max_position.x, placement.max_position.y};
    p.rcNormalPosition = to_rect(placement.normal_position);
    return SetWindowPlacement(to_hwnd(window), &p) != 0;
  }
  bool set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height, std::uint32_t flags) override {
    // `insert_after` has no effect when the flags contain SWP_NOZORDER, as kSetWindowRectFlags
    // does.
    return SetWindowPos(to_hwnd(window), to_hwnd(insert_after), x, y, width, height, flags) != 0;
  }
  Hmonitor monitor_from_window(Hwnd window, std::uint32_t flags) override {
    return from_hmonitor(MonitorFromWindow(to_hwnd(window), flags));
  }
  Hmonitor monitor_from_rect(const Rect& rect, std::uint32_t flags) override {
    const RECT r = to_rect(rect);
    return from_hmonitor(MonitorFromRect(&r, flags));
  }
  bool get_monitor_info(Hmonitor monitor, MonitorInfo& info) override {
    MONITORINFO m{};
    // Windows tells the structure's version by its size and refuses the call if this is not set.
    m.cbSize = sizeof m;
    if (GetMonitorInfoW(to_hmonitor(monitor), &m) == 0) return false;
    info = {from_rect(m.rcMonitor), from_rect(m.rcWork), m.dwFlags};
    return true;
  }
  std::uint32_t get_dpi_for_window(Hwnd window) override {
    const auto call = dpi_calls().get_dpi_for_window;
    // A missing function gives 0, the same answer as for an invalid window, so callers have one
    // failure value to handle.
    return call != nullptr ? call(to_hwnd(window)) : 0;
  }
  DpiAwarenessContext get_window_dpi_awareness_context(Hwnd window) override {
    const auto call = dpi_calls().get_window_context;
    return call != nullptr ? from_context(call(to_hwnd(window))) : 0;
  }
  int get_awareness_from_dpi_awareness_context(DpiAwarenessContext context) override {
    const auto call = dpi_calls().get_awareness;
    // -1 is DPI_AWARENESS_INVALID, which the function itself returns for a bad context.
    return call != nullptr ? static_cast<int>(call(to_context(context))) : -1;
  }
  DpiAwarenessContext set_thread_dpi_awareness_context(DpiAwarenessContext context) override {
    const auto call = dpi_calls().set_thread_context;
    if (call == nullptr) {
      // No Windows call has run on this path, so the error is set by hand; otherwise last_error
      // would report whatever an earlier call left behind.
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return 0;
    }
    return from_context(call(to_context(context)));
  }
  Hwnd create_window_ex(std::uint32_t ex_style, const std::u16string& class_name,
                        const std::u16string& title, std::uint32_t style, std::int32_t x,
                        std::int32_t y, std::int32_t width, std::int32_t height) override {
    // Both strings are passed as null-terminated, so a null unit inside one would end it early.
    return from_hwnd(CreateWindowExW(ex_style, reinterpret_cast<const wchar_t*>(class_name.c_str()),
                                     reinterpret_cast<const wchar_t*>(title.c_str()), style, x, y,
                                     width, height, nullptr, nullptr, nullptr, nullptr));
  }
  bool destroy_window(Hwnd window) override { return DestroyWindow(to_hwnd(window)) != 0; }
  std::int64_t send_message_timeout(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                    std::int64_t lparam, std::uint32_t flags,
                                    std::uint32_t timeout_ms) override {
    // The null result pointer drops the window's reply. The return value only tells whether the
    // message was processed in time, with 0 for a failure or a timeout.
    return SendMessageTimeoutW(to_hwnd(window), message, static_cast<WPARAM>(wparam),
                               static_cast<LPARAM>(lparam), flags, timeout_ms, nullptr);
  }
  bool peek_message(std::uint32_t flags) override {
    // The message is discarded and only its presence reported. With kPmNoRemove it stays in the
    // queue; even so, PeekMessageW delivers pending sent messages to the thread's windows while it
    // looks.
    MSG message;
    return PeekMessageW(&message, nullptr, 0, 0, flags) != 0;
  }
  std::uint32_t last_error() override { return GetLastError(); }
};

}  // namespace

// The simulated window system defines the same function, so a program can link only one of the
// two. The instance is made on the first call and shared by all callers.
WindowApi& system_window_api() {
  static SystemWindowApi api;
  return api;
}

}  // namespace vorn::window_migration
