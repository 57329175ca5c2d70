/*
 * Carries out the TrayShell calls with Win32, passing handles across the interface as plain
 * integers. Messages for the host window enter through the window procedure, which finds the
 * TrayHost stored by set_user_data and offers them to tray_host_message before the system default.
 * The window class has to be registered before create_host_window names it. Icons, menus and
 * windows made here belong to the caller, who returns them through the destroy calls. One shared
 * object serves the process, and its only state is the flag that the class is registered.
 */
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstring>

#include "platform/win_text.h"
#include "tray_host/launch_broker.h"
#include "tray_host/tray_icon.h"

namespace vorn::tray_host {
namespace {

using platform::SystemError;

HWND hwnd(NativeHandle handle) { return reinterpret_cast<HWND>(handle); }
NativeHandle native(void* handle) { return reinterpret_cast<NativeHandle>(handle); }

LRESULT CALLBACK tray_host_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until set_user_data stores the record, and null again once destroy_tray clears it.
  // Messages sent inside CreateWindowExW and DestroyWindow therefore arrive here with no host.
  auto* host = reinterpret_cast<TrayHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (auto handled = tray_host_message(host, system_tray_shell(), message, wparam, lparam))
    return *handled;
  return DefWindowProcW(window, message, wparam, lparam);
}

NOTIFYICONDATAW notify_data(const NotifyIcon& icon) {
  NOTIFYICONDATAW data;
  std::memset(&data, 0, sizeof data);
  data.cbSize = sizeof data;
  data.hWnd = hwnd(icon.window);
  data.uID = icon.id;
  data.uFlags = icon.flags;
  data.uCallbackMessage = icon.callback_message;
  data.hIcon = reinterpret_cast<HICON>(icon.icon);
  // Copies the whole tip, so it must not be longer than szTip. When it is shorter, the zeroed rest
  // of the field ends the string.
  std::memcpy(data.szTip, icon.tip.data(), icon.tip.size() * sizeof(wchar_t));
  // Shares its storage with uTimeout; the shell takes it as a version only for NIM_SETVERSION.
  data.uVersion = icon.version;
  return data;
}

class Win32TrayShell final : public TrayShell {
 public:
  std::expected<void, SystemError> register_host_class() override {
    // Only a shortcut: two threads may both get past it, and the later one then meets
    // ERROR_CLASS_ALREADY_EXISTS below, which counts as success.
    if (class_registered_.load()) return {};
    const std::wstring name = platform::to_wide(kTrayHostWindowClass);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = tray_host_wndproc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = name.c_str();
    if (RegisterClassW(&window_class) == 0) {
      const DWORD error = GetLastError();
      if (error != 0 && error != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected(SystemError::win32(error));
    }
    class_registered_.store(true);
    return {};
  }

  std::expected<std::uint32_t, SystemError> register_window_message(
      std::string_view name) override {
    // Windows returns the same id for the same string to every caller in the session, which is how
    // separate programs agree on a message. Valid ids start at 0xC000, so 0 can only mean failure.
    const UINT id = RegisterWindowMessageW(platform::to_wide(name).c_str());
    if (id == 0) return std::unexpected(SystemError::last_win32());
    return id;
  }

  std::expected<NativeHandle, SystemError> create_host_window() override {
    // A hidden top-level window rather than a message-only one, because broadcasts such as the
    // shell's taskbar-created message reach top-level windows only. The extended styles keep it
    // out of the taskbar and stop it taking activation.
    HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
                                  platform::to_wide(kTrayHostWindowClass).c_str(), L"", WS_POPUP, 0,
                                  0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return std::unexpected(SystemError::last_win32());
    return native(window);
  }

  std::expected<void, SystemError> allow_message(NativeHandle window,
                                                 std::uint32_t message) override {
    // When this process runs elevated, Windows drops most messages from lower-integrity processes
    // such as Explorer. This lets one message id through, for this window alone.
    if (!ChangeWindowMessageFilterEx(hwnd(window), message, MSGFLT_ALLOW, nullptr))
      return std::unexpected(SystemError::last_win32());
    return {};
  }

  std::expected<NativeHandle, std::string> create_icon(const IconPixels& pixels) override {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = pixels.width;
    // A negative height makes the bitmap top-down, so the first row of the pixel data is the top
    // row of the icon. A positive one would turn the image upside down.
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr || bits == nullptr) {
      if (colour != nullptr) DeleteObject(colour);
      return std::unexpected("tray icon bitmap has no pixel storage");
    }
    // Rows of 32-bit pixels need no padding, so one copy fills the bitmap: 32 by 32 pixels take
    // 4096 bytes.
    std::memcpy(bits, pixels.argb,
                static_cast<std::size_t>(pixels.width) * pixels.height * sizeof(std::uint32_t));
    // An all-zero 1-bit mask, rows padded to 16 bits.
    const std::size_t row_bytes = ((static_cast<std::size_t>(pixels.width) + 15) / 16) * 2;
    // A width of 20 gives (20 + 15) / 16 = 2 words, so 4 bytes a row, and 20 rows take 80 bytes.
    const std::string zeros(row_bytes * pixels.height, '\0');
    HBITMAP mask = CreateBitmap(pixels.width, pixels.height, 1, 1, zeros.data());
    ICONINFO icon_info{};
    icon_info.fIcon = TRUE;
    icon_info.hbmMask = mask;
    icon_info.hbmColor = colour;
    HICON icon = mask != nullptr ? CreateIconIndirect(&icon_info) : nullptr;
    // Read before the DeleteObject calls, which could overwrite it. The value is used only when no
    // icon was made.
    const DWORD error = GetLastError();
    // CreateIconIndirect copies both bitmaps, so they are still owned here and are released
    // whether or not it succeeded.
    if (mask != nullptr) DeleteObject(mask);
    DeleteObject(colour);
    if (icon == nullptr) return std::unexpected(SystemError::win32(error).to_display());
    return native(icon);
  }

  std::expected<NativeHandle, SystemError> create_menu() override {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return std::unexpected(SystemError::last_win32());
    if (!AppendMenuW(menu, MF_STRING, kMenuOpen, L"Open VORN") ||
        !AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) ||
        !AppendMenuW(menu, MF_STRING, kMenuExit, L"Exit")) {
      // Saved before DestroyMenu, which may change the last error.
      const SystemError error = SystemError::last_win32();
      DestroyMenu(menu);
      return std::unexpected(error);
    }
    return native(menu);
  }

  void set_user_data(NativeHandle window, void* record) override {
    // The window keeps a bare pointer, so the record has to stay at its address until this is
    // called again with null.
    SetWindowLongPtrW(hwnd(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
  }
  void destroy_menu(NativeHandle menu) override { DestroyMenu(reinterpret_cast<HMENU>(menu)); }
  // Windows destroys a window only on the thread that created it, so this has to run on that
  // thread.
  void destroy_window(NativeHandle window) override { DestroyWindow(hwnd(window)); }
  void destroy_icon(NativeHandle icon) override { DestroyIcon(reinterpret_cast<HICON>(icon)); }

  bool notify_icon(NotifyCommand command, const NotifyIcon& icon) override {
    NOTIFYICONDATAW data = notify_data(icon);
    DWORD verb = NIM_ADD;
    switch (command) {
      case NotifyCommand::Add: verb = NIM_ADD; break;
      case NotifyCommand::Modify: verb = NIM_MODIFY; break;
      case NotifyCommand::Delete: verb = NIM_DELETE; break;
      case NotifyCommand::SetFocus: verb = NIM_SETFOCUS; break;
      case NotifyCommand::SetVersion: verb = NIM_SETVERSION; break;
    }
    return Shell_NotifyIconW(verb, &data) != FALSE;
  }

  std::optional<ScreenRect> notify_icon_rect(NativeHandle window, std::uint32_t id) override {
    NOTIFYICONIDENTIFIER identifier{};
    identifier.cbSize = sizeof identifier;
    identifier.hWnd = hwnd(window);
    identifier.uID = id;
    RECT rect{};
    if (FAILED(Shell_NotifyIconGetRect(&identifier, &rect))) return std::nullopt;
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
  }

  bool set_timer(NativeHandle window, std::uintptr_t id, std::uint32_t delay_ms) override {
    // Setting an id that is already running on the window restarts that timer instead of adding
    // another. With no callback, the expiry arrives as WM_TIMER in the window procedure.
    return SetTimer(hwnd(window), id, delay_ms, nullptr) != 0;
  }
  bool kill_timer(NativeHandle window, std::uintptr_t id) override {
    return KillTimer(hwnd(window), id) != FALSE;
  }
  // A popup menu closes on a click elsewhere only if its owner window is in the foreground.
  void set_foreground_window(NativeHandle window) override { SetForegroundWindow(hwnd(window)); }

  std::uint32_t track_popup_menu(NativeHandle menu, ScreenPoint point,
                                 NativeHandle window) override {
    // TPM_RETURNCMD turns the BOOL into the chosen command id, such as kMenuExit, or 0 when the
    // menu is dismissed or fails. The call returns only after the menu has closed. The menu's
    // bottom edge sits at point.y, so it opens upwards.
    const BOOL chosen = TrackPopupMenu(reinterpret_cast<HMENU>(menu),
                                       TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, point.x,
                                       point.y, 0, hwnd(window), nullptr);
    return static_cast<std::uint32_t>(chosen);
  }

  bool post_message(NativeHandle window, std::uint32_t message, std::uintptr_t wparam,
                    std::intptr_t lparam) override {
    return PostMessageW(hwnd(window), message, wparam, lparam) != FALSE;
  }

 private:
  std::atomic<bool> class_registered_{false};
};

}  // namespace

TrayShell& system_tray_shell() {
  // Built on the first call; the language makes that initialisation happen once even with several
  // threads calling.
  static Win32TrayShell shell;
  return shell;
}

}  // namespace vorn::tray_host
