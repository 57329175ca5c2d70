/*
 * Implements MeterShell on user32, GDI and the registry, with window handles crossing the
 * interface as integers. pump_message dispatches to the two window procedures, which read the
 * MeterState pointer from GWLP_USERDATA and let control_message or meter_message decide.
 * create_control_window registers both window classes and must succeed before create_meter_window.
 * update_layered_window copies the pixels into a temporary bitmap and hands that to Windows.
 * Windows ties a window to its creating thread, so creation, pumping and destruction belong on the
 * same one.
 */
#include <windows.h>

#include <cstring>

#include "win32_taskbar_meter/meter_thread.h"

namespace vorn::win32_taskbar_meter {
namespace {

using platform::SystemError;

constexpr wchar_t kControlClass[] = L"VornTaskbarMeterControl";
constexpr wchar_t kMeterClass[] = L"VornTaskbarMeter";

HWND hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(handle); }
NativeHandle native(HWND handle) { return reinterpret_cast<NativeHandle>(handle); }

// Null until set_user_data has run, so messages sent from inside CreateWindowExW, such as
// WM_NCCREATE, arrive without a state.
MeterState* state_of(HWND window) {
  return reinterpret_cast<MeterState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK control_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (control_message(state_of(window), system_meter_shell(), message, wparam)) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

// A call to meter_message can end only in 0 or in the default procedure's answer, so the two
// messages that need another result are answered before it is asked.
LRESULT CALLBACK meter_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The layered picture is the whole window, and a click must not take the focus from the
  // taskbar's owner.
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  if (meter_message(state_of(window), system_meter_shell(), message)) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

std::expected<void, SystemError> register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name;
  if (RegisterClassW(&window_class) == 0) {
    // A class left by an earlier meter thread counts as registered, so the meter can be started
    // again in the same process.
    const DWORD error = GetLastError();
    if (error != 0 && error != ERROR_CLASS_ALREADY_EXISTS)
      return std::unexpected(SystemError::win32(error));
  }
  return {};
}

// The picture in a 32-bit top-down DIB selected into a memory DC, for UpdateLayeredWindow.
std::expected<void, SystemError> update_from_dib(HWND window, HDC memory, int width, int height,
                                                 std::span<const std::uint32_t> argb) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so its first row is the first row of argb. At 32
  // bits rows need no padding: 80 x 32 is 2560 pixels, or 10240 bytes in one block.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib == nullptr || bits == nullptr) {
    // The error is read first, since DeleteObject may replace the thread's last error.
    const SystemError error = SystemError::last_win32();
    if (dib != nullptr) DeleteObject(dib);
    return std::unexpected(error);
  }
  std::expected<void, SystemError> result;
  HGDIOBJ previous = SelectObject(memory, dib);
  if (previous == nullptr || previous == HGDI_ERROR) {
    result = std::unexpected(SystemError::last_win32());
  } else {
    std::memcpy(bits, argb.data(), argb.size_bytes());
    SIZE size{width, height};
    POINT source{0, 0};
    // The constant 255 adds no fading of its own; AC_SRC_ALPHA takes the opacity from each pixel,
    // whose colours Windows expects premultiplied by alpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The null destination point leaves the window where it is, while size resizes it to the
    // picture.
    if (!UpdateLayeredWindow(window, nullptr, nullptr, &size, memory, &source, 0, &blend,
                             ULW_ALPHA))
      result = std::unexpected(SystemError::last_win32());
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // before DeleteObject.
    SelectObject(memory, previous);
  }
  DeleteObject(dib);
  return result;
}

class Win32MeterShell final : public MeterShell {
 public:
  std::expected<NativeHandle, SystemError> create_control_window() override {
    if (auto made = register_class(kControlClass, control_wndproc); !made)
      return std::unexpected(made.error());
    if (auto made = register_class(kMeterClass, meter_wndproc); !made)
      return std::unexpected(made.error());
    HWND window = CreateWindowExW(0, kControlClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return std::unexpected(SystemError::last_win32());
    return native(window);
  }

  std::expected<NativeHandle, SystemError> create_meter_window(NativeHandle taskbar,
                                                               const MeterRect& rect) override {
    // WS_VISIBLE is left out, so the meter stays hidden until show_window_at, which place_meter
    // calls after the first picture.
    HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW, kMeterClass,
                                  L"VORN frame rate", WS_CHILD, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, hwnd(taskbar),
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return std::unexpected(SystemError::last_win32());
    return native(window);
  }

  void set_user_data(NativeHandle window, MeterState* state) override {
    SetWindowLongPtrW(hwnd(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  }

  std::expected<void, SystemError> set_timer(NativeHandle window, std::uintptr_t id,
                                             std::uint32_t delay_ms) override {
    if (SetTimer(hwnd(window), id, delay_ms, nullptr) == 0)
      return std::unexpected(SystemError::last_win32());
    return {};
  }

  void kill_timer(NativeHandle window, std::uintptr_t id) override { KillTimer(hwnd(window), id); }

  std::expected<bool, SystemError> pump_message() override {
    MSG message;
    // GetMessageW has three outcomes: 0 for WM_QUIT, -1 for a failure, anything else for a
    // message. Taking -1 as true would dispatch a message that was never filled in.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return false;
    if (got == -1) return std::unexpected(SystemError::last_win32());
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
  }

  void post_quit_message() override { PostQuitMessage(0); }

  std::expected<void, SystemError> post_message(NativeHandle window,
                                                std::uint32_t message) override {
    if (!PostMessageW(hwnd(window), message, 0, 0))
      return std::unexpected(SystemError::last_win32());
    return {};
  }

  // DestroyWindow sends WM_NCDESTROY before it returns, so a meter with its state still attached
  // runs meter_message inside this call.
  void destroy_window(NativeHandle window) override { DestroyWindow(hwnd(window)); }

  std::optional<std::uint32_t> system_uses_light_theme() override {
    DWORD value = 0;
    DWORD size = sizeof value;
    // Only a REG_DWORD is accepted. A missing value or another type gives nullopt, which
    // create_meter_window counts as not light.
    if (RegGetValueW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"SystemUsesLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
      return std::nullopt;
    return value;
  }

  NativeHandle find_taskbar() override { return native(FindWindowW(L"Shell_TrayWnd", nullptr)); }

  // taskbar must not be 0: with a null parent FindWindowExW searches the desktop's children
  // instead.
  NativeHandle find_notify_area(NativeHandle taskbar) override {
    return native(FindWindowExW(hwnd(taskbar), nullptr, L"TrayNotifyWnd", nullptr));
  }

  std::optional<MeterRect> client_rect(NativeHandle window) override {
    RECT rect{};
    if (!GetClientRect(hwnd(window), &rect)) return std::nullopt;
    return MeterRect{rect.left, rect.top, rect.right, rect.bottom};
  }

  std::optional<ScreenRect> window_rect(NativeHandle window) override {
    RECT rect{};
    if (!GetWindowRect(hwnd(window), &rect)) return std::nullopt;
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
  }

  std::optional<ScreenPoint> screen_to_client(NativeHandle window, ScreenPoint point) override {
    POINT corner{point.x, point.y};
    if (!ScreenToClient(hwnd(window), &corner)) return std::nullopt;
    return ScreenPoint{corner.x, corner.y};
  }

  std::uint32_t dpi_for_window(NativeHandle window) override {
    return GetDpiForWindow(hwnd(window));
  }

  std::uintptr_t enter_dpi_context(NativeHandle window) override {
    // SetThreadDpiAwarenessContext returns the former context, or null when it refuses the new
    // one. That null becomes 0, and DpiContextScope then restores nothing.
    return reinterpret_cast<std::uintptr_t>(
        SetThreadDpiAwarenessContext(GetWindowDpiAwarenessContext(hwnd(window))));
  }

  void leave_dpi_context(std::uintptr_t previous) override {
    SetThreadDpiAwarenessContext(reinterpret_cast<DPI_AWARENESS_CONTEXT>(previous));
  }

  bool is_window(NativeHandle window) override { return IsWindow(hwnd(window)) != FALSE; }

  NativeHandle get_parent(NativeHandle window) override { return native(GetParent(hwnd(window))); }

  bool is_window_visible(NativeHandle window) override {
    return IsWindowVisible(hwnd(window)) != FALSE;
  }

  std::expected<void, SystemError> update_layered_window(
      NativeHandle window, int width, int height, std::span<const std::uint32_t> argb) override {
    // Both sides are widened before multiplying, so the product is not limited to the range of
    // int. An 80 x 32 picture must bring exactly 2560 pixels, which the copy in update_from_dib
    // relies on.
    if (width <= 0 || height <= 0 ||
        argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
      return std::unexpected(SystemError::win32(ERROR_INVALID_PARAMETER));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (memory == nullptr) return std::unexpected(SystemError::last_win32());
    auto updated = update_from_dib(hwnd(window), memory, width, height, argb);
    DeleteDC(memory);
    return updated;
  }

  std::expected<void, SystemError> show_window_at(NativeHandle window, std::int32_t x,
                                                  std::int32_t y) override {
    // A null insert-after handle is HWND_TOP and SWP_NOZORDER is not given, so a move also raises
    // the meter above its sibling windows. The size is left to UpdateLayeredWindow.
    if (!SetWindowPos(hwnd(window), nullptr, x, y, 0, 0,
                      SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE))
      return std::unexpected(SystemError::last_win32());
    return {};
  }
};

}  // namespace

MeterShell& system_meter_shell() {
  static Win32MeterShell shell;
  return shell;
}

}  // namespace vorn::win32_taskbar_meter
