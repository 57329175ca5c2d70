#pragma once

// The window, icon, menu, timer and notification-area calls of the tray host, one function per
// Windows call. tray_shell_win.cpp makes the real calls, tray_shell_sim.cpp the simulated
// shell's; tests fake them. Handles are the native values as integers, 0 meaning none.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace vorn::tray_host {

using NativeHandle = std::uintptr_t;

struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

enum class NotifyCommand : std::uint8_t { Add, Modify, Delete, SetFocus, SetVersion };

// The NOTIFYICONDATAW fields the host fills; every other field is zero.
struct NotifyIcon {
  NativeHandle window = 0;
  std::uint32_t id = 0;
  std::uint32_t flags = 0;
  std::uint32_t callback_message = 0;
  NativeHandle icon = 0;
  std::u16string tip;  // at most 127 code units
  std::uint32_t version = 0;
};

inline constexpr std::uint32_t kNifMessage = 0x01;
inline constexpr std::uint32_t kNifIcon = 0x02;
inline constexpr std::uint32_t kNifTip = 0x04;
inline constexpr std::uint32_t kNifShowTip = 0x80;
inline constexpr std::uint32_t kNotifyIconVersion4 = 4;

// The icon picture: rows top-down, each pixel 0xAARRGGBB, alpha-premultiplied.
struct IconPixels {
  int width = 0;
  int height = 0;
  const std::uint32_t* argb = nullptr;
};

class TrayShell {
 public:
  virtual ~TrayShell() = default;

  // RegisterClassW of the host class with the host window procedure; an existing class is fine.
  virtual std::expected<void, platform::SystemError> register_host_class() = 0;
  // RegisterWindowMessageW.
  virtual std::expected<std::uint32_t, platform::SystemError> register_window_message(
      std::string_view name) = 0;
  // CreateWindowExW of the hidden host window (never shown).
  virtual std::expected<NativeHandle, platform::SystemError> create_host_window() = 0;
  // ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW).
  virtual std::expected<void, platform::SystemError> allow_message(NativeHandle window,
                                                                   std::uint32_t message) = 0;
  // CreateDIBSection, CreateBitmap (the all-zero mask) and CreateIconIndirect; both bitmaps are
  // deleted whether or not the icon was made. The error is the message of the failure.
  virtual std::expected<NativeHandle, std::string> create_icon(const IconPixels& pixels) = 0;
  // CreatePopupMenu and AppendMenuW: "Open VORN" (1), a separator, "Exit" (2).
  virtual std::expected<NativeHandle, platform::SystemError> create_menu() = 0;
  // SetWindowLongPtrW(GWLP_USERDATA); 0 detaches.
  virtual void set_user_data(NativeHandle window, void* record) = 0;
  virtual void destroy_menu(NativeHandle menu) = 0;
  virtual void destroy_window(NativeHandle window) = 0;
  virtual void destroy_icon(NativeHandle icon) = 0;

  // Shell_NotifyIconW with the full-size NOTIFYICONDATAW.
  virtual bool notify_icon(NotifyCommand command, const NotifyIcon& icon) = 0;
  // Shell_NotifyIconGetRect for the icon (window, id).
  virtual std::optional<ScreenRect> notify_icon_rect(NativeHandle window, std::uint32_t id) = 0;
  virtual bool set_timer(NativeHandle window, std::uintptr_t id, std::uint32_t delay_ms) = 0;
  virtual bool kill_timer(NativeHandle window, std::uintptr_t id) = 0;
  virtual void set_foreground_window(NativeHandle window) = 0;
  // TrackPopupMenu(TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON): the chosen id, 0 if none.
  virtual std::uint32_t track_popup_menu(NativeHandle menu, ScreenPoint point,
                                         NativeHandle window) = 0;
  // PostMessageW; false when the window is gone.
  virtual bool post_message(NativeHandle window, std::uint32_t message, std::uintptr_t wparam,
                            std::intptr_t lparam) = 0;
};

// The process's own shell calls: Windows in the Windows build, the simulated shell on Linux.
TrayShell& system_tray_shell();

}  // namespace vorn::tray_host
