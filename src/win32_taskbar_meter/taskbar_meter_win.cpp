/*
 * Keeps a small layered window inside the Windows taskbar and repaints it from a shared MeterLink,
 * calling Win32 directly on one detached thread. The control window takes a 500 ms timer and
 * posted messages, and its procedure turns them into a layout pass, a redraw or the end of the
 * loop in run_meter. A layout pass measures the taskbar, creates or moves the meter window, draws
 * it and publishes its screen rectangle in the link. Clicks travel the other way, from the meter's
 * procedure to the host window. MeterState is used by this thread alone, MeterLink under its
 * mutex.
 */
#include <windows.h>

#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "diagnostics/logger.h"
#include "platform/system_error.h"
#include "platform/thread_name.h"
#include "win32_taskbar_meter/meter_picture.h"
#include "win32_taskbar_meter/taskbar_meter.h"

namespace vorn::win32_taskbar_meter {
namespace {

using platform::SystemError;
using tray_host::MeterLink;

constexpr UINT_PTR kLayoutTimer = 1;
constexpr UINT kLayoutMs = 500;
constexpr wchar_t kControlClass[] = L"VornTaskbarMeterControl";
constexpr wchar_t kMeterClass[] = L"VornTaskbarMeter";

struct Drawing {
  int width = 0;
  int height = 0;
  MeterFace face;
  friend bool operator==(const Drawing&, const Drawing&) = default;
};

// Lives on the stack of taskbar_meter_thread, and both windows keep a raw pointer to it in
// GWLP_USERDATA, so they must be detached or destroyed before it goes.
struct MeterState {
  std::shared_ptr<MeterLink> link;
  HWND control = nullptr;
  HWND meter = nullptr;
  // The last rectangle the window was successfully moved to, in taskbar client coordinates. Empty
  // makes place_meter move and show the window.
  std::optional<MeterRect> placement;
  std::optional<Drawing> drawing;
  bool light_theme = false;
};

void warn(std::string_view stage, const std::string& message) {
  diagnostics::log_event(diagnostics::Level::Warn, "tray", stage, std::nullopt, message);
}

bool link_stopped(MeterLink& link) {
  const std::lock_guard lock(link.mutex);
  return link.stopped;
}

void publish(MeterLink& link, std::optional<tray_host::ScreenRect> rect) {
  const std::lock_guard lock(link.mutex);
  if (!link.stopped || !rect) link.meter_rect = rect;
}

// Null while CreateWindowExW is still sending its first messages and again after detaching, so
// both procedures test for it.
MeterState* state_of(HWND window) {
  return reinterpret_cast<MeterState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Switches the thread's DPI awareness to a window's while it lives.
class DpiContextScope {
 public:
  // The former context is null when Windows refuses the switch, for example for a handle that is
  // no longer a window; the destructor then leaves the thread as it is.
  explicit DpiContextScope(HWND window)
      : previous_(SetThreadDpiAwarenessContext(GetWindowDpiAwarenessContext(window))) {}
  ~DpiContextScope() {
    if (previous_ != nullptr) SetThreadDpiAwarenessContext(previous_);
  }
  DpiContextScope(const DpiContextScope&) = delete;
  DpiContextScope& operator=(const DpiContextScope&) = delete;

 private:
  DPI_AWARENESS_CONTEXT previous_;
};

enum class Render : std::uint8_t { Drawn, Unchanged };

// Composes the picture off screen and gives it to Windows in one call. state.drawing changes only
// when that call succeeds, so a failed picture is tried again at the next layout or redraw.
std::expected<Render, SystemError> render_meter(MeterState& state, const MeterRect& rect) {
  std::uint64_t word = 0;
  {
    const std::lock_guard lock(state.link->mutex);
    word = state.link->meter_word;
  }
  const Drawing drawing{rect.right - rect.left, rect.bottom - rect.top,
                        meter_face(word, state.light_theme)};
  // Two words that map to the same face at the same size need no second update.
  if (state.drawing == drawing) return Render::Unchanged;

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (memory == nullptr) return std::unexpected(SystemError::last_win32());
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = drawing.width;
  // A negative height makes the bitmap top-down: with width 80, the pixel at column 3 of row 2 is
  // element 2 * 80 + 3 = 163.
  info.bmiHeader.biHeight = -drawing.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib == nullptr || bits == nullptr) {
    const SystemError error = SystemError::last_win32();
    if (dib != nullptr) DeleteObject(dib);
    DeleteDC(memory);
    return std::unexpected(error);
  }
  HGDIOBJ previous = SelectObject(memory, dib);
  std::expected<Render, SystemError> result = Render::Drawn;
  if (previous == nullptr || previous == HGDI_ERROR) {
    result = std::unexpected(SystemError::last_win32());
  } else {
    rasterise_meter(drawing.face, drawing.width, drawing.height,
                    {static_cast<std::uint32_t*>(bits),
                     static_cast<std::size_t>(drawing.width) * drawing.height});
    SIZE size{drawing.width, drawing.height};
    POINT source{0, 0};
    // Opacity comes from the alpha of each pixel, with colours premultiplied as Windows requires;
    // the constant 255 leaves it unchanged.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (UpdateLayeredWindow(state.meter, nullptr, nullptr, &size, memory, &source, 0, &blend,
                            ULW_ALPHA))
      state.drawing = drawing;
    else
      result = std::unexpected(SystemError::last_win32());
    // The bitmap has to leave the DC before DeleteObject can free it.
    SelectObject(memory, previous);
  }
  DeleteObject(dib);
  DeleteDC(memory);
  return result;
}

void redraw_meter(MeterState& state) {
  if (!state.placement || state.meter == nullptr || !IsWindow(state.meter)) return;
  const DpiContextScope dpi(state.meter);
  if (auto drawn = render_meter(state, *state.placement); !drawn)
    warn("taskbar-meter-render", drawn.error().to_display());
}

// Falls back to false: a missing value, or one that is not a DWORD, counts as not light.
bool read_light_theme() {
  DWORD value = 0;
  DWORD size = sizeof value;
  return RegGetValueW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                      L"SystemUsesLightTheme", RRF_RT_REG_DWORD, nullptr, &value,
                      &size) == ERROR_SUCCESS &&
         value != 0;
}

// The meter's rectangle in the taskbar's client coordinates, or none when it does not fit.
std::optional<MeterRect> taskbar_layout(HWND taskbar) {
  RECT client{};
  if (!GetClientRect(taskbar, &client)) return std::nullopt;
  HWND notify = FindWindowExW(taskbar, nullptr, L"TrayNotifyWnd", nullptr);
  RECT notify_rect{};
  if (notify == nullptr || !GetWindowRect(notify, &notify_rect)) return std::nullopt;
  // From screen to client coordinates: a taskbar starting at screen x 1920 with its notification
  // area at 3500 gives corner.x 1580. Only x is used.
  POINT corner{notify_rect.left, notify_rect.top};
  if (!ScreenToClient(taskbar, &corner)) return std::nullopt;
  return layout_meter({client.left, client.top, client.right, client.bottom}, corner.x,
                      GetDpiForWindow(taskbar));
}

std::expected<void, SystemError> place_meter(MeterState& state, HWND taskbar,
                                             const MeterRect& rect) {
  // A recreated taskbar has another handle, so the parent test catches a meter left under the old
  // one. DestroyWindow runs the WM_NCDESTROY branch of meter_wndproc before it returns; the resets
  // here also cover the case where no window was left to destroy.
  if (state.meter == nullptr || !IsWindow(state.meter) || GetParent(state.meter) != taskbar) {
    if (state.meter != nullptr && IsWindow(state.meter)) DestroyWindow(state.meter);
    state.meter = nullptr;
    state.placement.reset();
    state.drawing.reset();
    publish(*state.link, std::nullopt);
    HWND meter = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW, kMeterClass,
                                 L"VORN frame rate", WS_CHILD, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, taskbar, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (meter == nullptr) return std::unexpected(SystemError::last_win32());
    state.meter = meter;
    SetWindowLongPtrW(meter, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  }
  // Picture before position: the window was created without WS_VISIBLE and is first shown by
  // SWP_SHOWWINDOW below, when it already has content.
  if (auto drawn = render_meter(state, rect); !drawn) return std::unexpected(drawn.error());
  // An empty placement differs from any rectangle, so a new window is moved and shown too.
  // placement is written only after the move succeeded.
  if (state.placement != rect) {
    if (!SetWindowPos(state.meter, nullptr, rect.left, rect.top, 0, 0,
                      SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE))
      return std::unexpected(SystemError::last_win32());
    state.placement = rect;
  }
  return {};
}

// One layout pass, run at the start, on a timer tick and on kMeterRelayout. Past the stop test
// each way out publishes either the visible rectangle or none, so the link does not keep an
// outdated position.
void create_meter_window(MeterState& state) {
  if (link_stopped(*state.link)) return;
  if (const bool light = read_light_theme(); light != state.light_theme) {
    state.light_theme = light;
    redraw_meter(state);
  }
  HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
  if (taskbar == nullptr) {
    publish(*state.link, std::nullopt);
    return;
  }
  // Covers measuring, creating and moving, so that their coordinates share the taskbar's DPI
  // awareness.
  const DpiContextScope dpi(taskbar);
  const std::optional<MeterRect> rect = taskbar_layout(taskbar);
  if (!rect) {
    publish(*state.link, std::nullopt);
    return;
  }
  if (auto placed = place_meter(state, taskbar, *rect); !placed) {
    warn("taskbar-meter-layout", placed.error().to_display());
    publish(*state.link, std::nullopt);
    return;
  }
  RECT screen{};
  std::optional<tray_host::ScreenRect> shown;
  if (IsWindowVisible(state.meter) && GetWindowRect(state.meter, &screen))
    shown = tray_host::ScreenRect{screen.left, screen.top, screen.right, screen.bottom};
  publish(*state.link, shown);
}

void destroy_meter(MeterState& state) {
  {
    const std::lock_guard lock(state.link->mutex);
    state.link->host_window = 0;
    state.link->control_window = 0;
    state.link->meter_rect.reset();
    state.link->stopped = true;
  }
  if (state.control != nullptr) {
    // Detaching first makes the WM_NCDESTROY sent by DestroyWindow find no state. With the state
    // attached, control_wndproc would null state.control and post a quit during the teardown.
    SetWindowLongPtrW(state.control, GWLP_USERDATA, 0);
    KillTimer(state.control, kLayoutTimer);
    DestroyWindow(state.control);
  }
  if (state.meter != nullptr) {
    SetWindowLongPtrW(state.meter, GWLP_USERDATA, 0);
    DestroyWindow(state.meter);
  }
}

LRESULT CALLBACK control_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MeterState* state = state_of(window);
  if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_TIMER:
      if (wparam != kLayoutTimer) break;
      create_meter_window(*state);
      return 0;
    case tray_host::kMeterRelayout: create_meter_window(*state); return 0;
    case tray_host::kMeterRedraw: redraw_meter(*state); return 0;
    case tray_host::kMeterStop: PostQuitMessage(0); return 0;
    // Gets here only when something other than destroy_meter destroys the window, since that
    // detaches first. The quit ends a loop that no longer has a timer to wake it.
    case WM_NCDESTROY: {
      {
        const std::lock_guard lock(state->link->mutex);
        state->link->control_window = 0;
      }
      state->control = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return DefWindowProcW(window, message, wparam, lparam);
    }
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void post_click(MeterState& state, UINT message) {
  // The lock is held across the post, so host_window cannot change between test and use.
  // PostMessageW returns without waiting for the receiver.
  const std::lock_guard lock(state.link->mutex);
  if (state.link->host_window == 0) return;
  if (!PostMessageW(reinterpret_cast<HWND>(state.link->host_window), message, 0, 0))
    warn("taskbar-meter-post", SystemError::last_win32().to_display());
}

LRESULT CALLBACK meter_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MeterState* state = state_of(window);
  switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_LBUTTONUP:
      if (state != nullptr) post_click(*state, tray_host::kTrayMeterToggle);
      return 0;
    case WM_RBUTTONUP:
      if (state != nullptr) post_click(*state, tray_host::kTrayMeterMenu);
      return 0;
    // The taskbar takes its child windows with it when it goes. Resetting the state lets the next
    // layout pass build a new meter.
    case WM_NCDESTROY:
      if (state != nullptr) {
        state->meter = nullptr;
        state->placement.reset();
        state->drawing.reset();
        const std::lock_guard lock(state->link->mutex);
        state->link->meter_rect.reset();
      }
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wparam, lparam);
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

void register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  // The result is not checked: registering a name twice fails and leaves the first class in force,
  // and a class that is really missing shows up as a failed CreateWindowExW.
  RegisterClassW(&window_class);
}

// Creates the control window and runs the loop; the error is the failing call's.
std::expected<void, SystemError> run_meter(MeterState& state) {
  register_class(kControlClass, control_wndproc);
  register_class(kMeterClass, meter_wndproc);
  state.control = CreateWindowExW(0, kControlClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
  if (state.control == nullptr) return std::unexpected(SystemError::last_win32());
  SetWindowLongPtrW(state.control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  if (SetTimer(state.control, kLayoutTimer, kLayoutMs, nullptr) == 0)
    return std::unexpected(SystemError::last_win32());
  {
    // Either the stop is seen here, or control_window is published before a stopping thread can
    // take the lock, and that thread can post kMeterStop to it.
    const std::lock_guard lock(state.link->mutex);
    if (state.link->stopped) return {};
    state.link->control_window = reinterpret_cast<tray_host::NativeHandle>(state.control);
  }
  create_meter_window(state);
  MSG message;
  while (!link_stopped(*state.link)) {
    // Blocks until a message comes; 0 is WM_QUIT and -1 a failure. The stop flag is read again
    // after each dispatched message.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) return std::unexpected(SystemError::last_win32());
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return {};
}

void taskbar_meter_thread(std::shared_ptr<MeterLink> link) {
  platform::set_current_thread_name("vorn-taskbar-meter");
  MeterState state;
  state.link = std::move(link);
  // A link stopped before the thread ran creates no window, and destroy_meter still clears its
  // fields.
  if (!link_stopped(*state.link)) {
    if (auto ran = run_meter(state); !ran)
      warn("taskbar-meter-thread-failed", ran.error().to_display());
  }
  destroy_meter(state);
}

}  // namespace

std::expected<void, std::string> start_taskbar_meter(std::shared_ptr<MeterLink> link) {
  try {
    // The thread shares ownership of the link, so the caller may drop its own pointer. std::thread
    // throws system_error when no thread can be started; failures after that are only logged.
    std::thread(taskbar_meter_thread, std::move(link)).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

}  // namespace vorn::win32_taskbar_meter
